#include "utils/normal_form.h"
#include "support/build_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace kestrova {
namespace {

// The page reads the same table in its own test, so both sides are held to
// one set of normal forms.
nlohmann::json shared_cases() {
  std::ifstream file(testing::source_dir() / "web/src/pages/inbox/normal-forms.json");
  return nlohmann::json::parse(file);
}

TEST(NormalForm, GivesThePagesNormalForms) {
  const auto cases = shared_cases();
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c["why"].get<std::string>());
    EXPECT_EQ(normal_form(c["written"].get<std::string>()), c["normal"].get<std::string>());
  }
}

}  // namespace
}  // namespace kestrova
