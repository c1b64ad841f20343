#include "utils/outside_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {
namespace {

// `depth` containers inside each other, objects keyed "k" or arrays, around 0.
std::string nested(size_t depth, bool objects) {
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += objects ? R"({"k":)" : "[";
  text += "0";
  text += std::string(depth, objects ? '}' : ']');
  return text;
}

TEST(OutsideJson, RefusesValuesNestedPastTheBoundWithoutRecursing) {
  struct Case {
    std::string name;
    std::string text;
    bool want_refused;
  };
  const Case cases[] = {
      {"arrays at the bound", nested(kMaxJsonDepth, false), false},
      {"objects at the bound", nested(kMaxJsonDepth, true), false},
      {"arrays one past", nested(kMaxJsonDepth + 1, false), true},
      {"objects one past", nested(kMaxJsonDepth + 1, true), true},
      {"arrays 200,000 deep", nested(200'000, false), true},
      {"objects 100,000 deep", nested(100'000, true), true},
      {"deep list unclosed", std::string(300'000, '['), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.want_refused) {
      const Json value = read_outside_json(c.text);
      EXPECT_EQ(value.dump(), Json::parse(c.text).dump());
      continue;
    }
    try {
      read_outside_json(c.text);
      ADD_FAILURE() << "read";
    } catch (const JsonReadError& e) {
      if (c.text.back() != '[') {
        EXPECT_STREQ(e.what(), "nested deeper than 128 levels");
      }
    }
    EXPECT_FALSE(try_read_outside_json(c.text));
  }
}

TEST(OutsideJson, TurnsEveryLibraryFaultIntoItsOwnText) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view want_start;
  };
  const Case cases[] = {
      {"number out of range", R"({"totalBytes": 1e999})", "number overflow parsing '1e999'"},
      {"syntax error", R"({"a":})", "parse error at line 1, column 6"},
      {"trailing text", "{} x", "parse error at line 1, column 4"},
      {"empty text", "", "parse error at line 1, column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      read_outside_json(c.text);
      ADD_FAILURE() << "read";
    } catch (const JsonReadError& e) {
      const std::string message = e.what();
      EXPECT_TRUE(message.starts_with(c.want_start)) << message;
      EXPECT_EQ(message.find("json.exception"), std::string::npos) << message;
    }
  }
}

TEST(OutsideJson, NotesTheFirstKeyGivenTwiceAndWhereItLies) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::optional<std::string> want_key;
    std::vector<std::string> want_path;
  };
  const Case cases[] = {
      {"at the top", R"({"a":1,"b":2,"a":3})", "a", {"a"}},
      {"inside a record", R"({"x":[],"p":{"name":"n","name":"m"}})", "name", {"p", "name"}},
      {"inside a list", R"({"l":[{"k":1},{"k":2,"k":3}]})", "k", {"l", "", "k"}},
      {"same key in sibling objects", R"({"a":{"k":1},"b":{"k":2}})", std::nullopt, {}},
      {"same key at two depths", R"({"k":{"k":1}})", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JsonFaults faults;
    read_json_noting_faults(c.text, faults);
    EXPECT_EQ(faults.duplicate_key, c.want_key);
    EXPECT_EQ(faults.duplicate_at, c.want_path);
    if (c.want_key) {
      EXPECT_THROW(read_outside_json(c.text, /*refuse_duplicates=*/true), JsonReadError);
      EXPECT_NO_THROW(read_outside_json(c.text));
    }
  }
}

TEST(OutsideJson, LeavesOutOnlyTheContainersPastTheBound) {
  JsonFaults faults;
  const Json value = read_json_noting_faults(
      R"({"id":4,"args":{"a":)" + nested(kMaxJsonDepth, false) + R"(,"b":"kept"}})", faults);
  EXPECT_EQ(value["id"], 4);
  EXPECT_EQ(value["args"]["b"], "kept");
  ASSERT_TRUE(faults.too_deep_at);
  ASSERT_GE(faults.too_deep_at->size(), 2u);
  EXPECT_EQ((*faults.too_deep_at)[0], "args");
  EXPECT_EQ((*faults.too_deep_at)[1], "a");
}

TEST(OutsideJson, StoredTextComesBackAsItStandsOnlyWhenItPrintsAlike) {
  struct Case {
    std::string name;
    std::string text;
    std::string want;
  };
  const std::string deep = nested(kMaxJsonDepth + 1, true);
  const Case cases[] = {
      {"members in order", R"({"a":{"c":[1,2.50,"\u00e9"],"d":null},"b":true})",
       R"({"a":{"c":[1,2.50,"\u00e9"],"d":null},"b":true})"},
      {"white space kept", " [ {} ] ", " [ {} ] "},
      {"members out of order", R"({"b":1,"a":{"d":2,"c":3}})", R"({"a":{"c":3,"d":2},"b":1})"},
      {"out of order deeper down", R"({"a":[{"y":1,"x":2}]})", R"({"a":[{"x":2,"y":1}]})"},
      {"a member named twice keeps its last value", R"({"a":1,"a":2})", R"({"a":2})"},
      {"a text", R"("text")", R"("text")"},
      {"not JSON", "{names", "{}"},
      {"trailing text", "{} trailing", "{}"},
      {"invalid UTF-8 in a text", "[\"\xFF\"]", "{}"},
      {"nested past the bound", deep, "{}"},
      {"nested to the bound", nested(kMaxJsonDepth, true), nested(kMaxJsonDepth, true)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stored_json_text(c.text, "{}"), c.want);
  }
}

}  // namespace
}  // namespace kestrova
