#include "utils/uuid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace kestrova {
namespace {

std::vector<std::string> many_uuids(int count) {
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) ids.push_back(new_uuid_v4());
  return ids;
}

TEST(Uuid, IsLowerCaseVersion4WithRfcVariant) {
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  for (const auto& id : many_uuids(200)) EXPECT_TRUE(std::regex_match(id, form)) << id;
}

TEST(Uuid, EveryCallGivesANewIdentifier) {
  const auto ids = many_uuids(200);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
}

// Every hex digit but the version must come from the random source; a digit
// that never changes points at bytes left unfilled or overwritten.
TEST(Uuid, EveryDigitButTheVersionVaries) {
  const auto ids = many_uuids(200);
  for (std::size_t at = 0; at < ids[0].size(); ++at) {
    if (ids[0][at] == '-' || at == 14) continue;
    bool varies = false;
    for (const auto& id : ids) varies = varies || id[at] != ids[0][at];
    EXPECT_TRUE(varies) << "digit " << at;
  }
}

}  // namespace
}  // namespace kestrova
