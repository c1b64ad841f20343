#include "commands/json_text_args.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "commands/arg_faults.h"
#include "utils/errors.h"

namespace kestrova::commands {
namespace {

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const CommandError& e) {
    return e.what();
  }
  return "<no error>";
}

// JSON kept as text is read again whenever the column is; it is held to the
// bound of a call's values when it arrives.
TEST(JsonTextArgs, RefusedPastTheValuesOfACall) {
  const auto list_of = [](size_t count) {
    std::string text = "[";
    for (size_t i = 0; i < count; ++i) text += i ? ",{}" : "{}";
    return text + "]";
  };
  struct Case {
    std::string_view name;
    std::string text;
    bool want_refused;
  };
  const Case cases[] = {
      {"at the bound", list_of(kMaxArgumentValues), false},
      {"one past the bound", list_of(kMaxArgumentValues + 1), true},
      {"past the bound deeper down", R"({"a":)" + list_of(kMaxArgumentValues) + "}", true},
      {"not JSON, kept as sent", "{not json", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Args args("update_document_fields", Json{{"fieldsJson", c.text}});
    if (!c.want_refused) {
      EXPECT_EQ(required_json_text(args, "fieldsJson"), c.text);
      EXPECT_EQ(optional_json_text(args, "fieldsJson"), c.text);
      continue;
    }
    const std::string want =
        "invalid args `fieldsJson` for command `update_document_fields`: more than 100000 values "
        "in one call";
    EXPECT_EQ(error_of([&] { required_json_text(args, "fieldsJson"); }), want);
    EXPECT_EQ(error_of([&] { optional_json_text(args, "fieldsJson"); }), want);
  }
}

}  // namespace
}  // namespace kestrova::commands
