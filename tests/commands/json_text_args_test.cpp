/*
 * Checks that JSON sent as text is held to the per-call value limit by both required_json_text and
 * optional_json_text. Past the limit, both throw the same CommandError naming the argument and the
 * command. Within it, or when the text is not JSON at all, both return the text unchanged.
 */
#include "commands/json_text_args.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "commands/arg_faults.h"
#include "support/json_list.h"
#include "support/thrown_text.h"
#include "utils/errors.h"

namespace kestrova::commands {
namespace {

using testing::list_of;

// JSON kept as text is read again whenever the column is; it is held to the
// bound of a call's values when it arrives.
TEST(JsonTextArgs, RefusedPastTheValuesOfACall) {
  struct Case {
    std::string_view name;
    std::string text;
    bool want_refused;
  };
  // Values are counted at any depth: wrapping a list that is exactly at the bound in an object
  // adds values and pushes it past.
  const Case cases[] = {
      {"at the bound", list_of("{}", kMaxArgumentValues), false},
      {"one past the bound", list_of("{}", kMaxArgumentValues + 1), true},
      {"past the bound deeper down", R"({"a":)" + list_of("{}", kMaxArgumentValues) + "}", true},
      {"not JSON, kept as sent", "{not json", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Args args("update_document_fields", Json{{"fieldsJson", c.text}});
    // Accepted text, including malformed JSON, comes back character for character, so the bound is
    // a count check and not a reformatting.
    if (!c.want_refused) {
      EXPECT_EQ(required_json_text(args, "fieldsJson"), c.text);
      EXPECT_EQ(optional_json_text(args, "fieldsJson"), c.text);
      continue;
    }
    // Both functions report the limit with this same sentence.
    const std::string want =
        "invalid args `fieldsJson` for command `update_document_fields`: more than 100000 values "
        "in one call";
    EXPECT_EQ(testing::error_of<CommandError>([&] { required_json_text(args, "fieldsJson"); }),
              want);
    EXPECT_EQ(testing::error_of<CommandError>([&] { optional_json_text(args, "fieldsJson"); }),
              want);
  }
}

}  // namespace
}  // namespace kestrova::commands
