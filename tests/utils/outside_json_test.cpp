/*
 * Checks the readers for JSON from outside the program. read_outside_json throws JsonReadError,
 * and try_read_outside_json answers false. read_json_noting_faults keeps what it can and records
 * each fault in a JsonFaults. Nesting is bounded by kMaxJsonDepth, and a reader may also be given
 * a bound on the count of values. stored_json_text returns text to keep or a fallback, and a
 * timing test holds the readers to time linear in the text.
 */
#include "utils/outside_json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {
namespace {

// `depth` containers inside each other, objects keyed "k" or arrays, around 0.
std::string nested(size_t depth, bool objects) {
  // nested(2, true) gives {"k":{"k":0}} and nested(2, false) gives [[0]].
  std::string text;
  for (size_t i = 0; i < depth; ++i) text += objects ? R"({"k":)" : "[";
  text += "0";
  text += std::string(depth, objects ? '}' : ']');
  return text;
}

// At the bound a value must match the library's own parse; one level more is refused, and so are
// texts hundreds of thousands of levels deep.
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
      // Only closed texts must name the depth in their message; the unclosed list only has to be
      // refused.
      if (c.text.back() != '[') {
        EXPECT_STREQ(e.what(), "nested deeper than 128 levels");
      }
    }
    // The non-throwing reader must answer false for the same texts.
    EXPECT_FALSE(try_read_outside_json(c.text));
  }
}

// Library messages keep their position but lose the library's "json.exception" prefix. In {"a":}
// column 6 is the closing brace, and in "{} x" column 4 is the x.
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

// The path to a repeated key names each member on the way and uses an empty step for a list
// element, so {"l":[{"k":1},{"k":2,"k":3}]} gives l, "", k. One key in two different objects is no
// repeat. A repeat makes read_outside_json throw only when refuse_duplicates is set.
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
  // The nested arrays sit two objects down, under "args" and "a", so they pass the bound. Only
  // they are dropped: "id" and "args.b" are kept, and the fault path begins args, a.
  const Json value = read_json_noting_faults(
      R"({"id":4,"args":{"a":)" + nested(kMaxJsonDepth, false) + R"(,"b":"kept"}})", faults);
  EXPECT_EQ(value["id"], 4);
  EXPECT_EQ(value["args"]["b"], "kept");
  ASSERT_TRUE(faults.too_deep_at);
  ASSERT_GE(faults.too_deep_at->size(), 2u);
  EXPECT_EQ((*faults.too_deep_at)[0], "args");
  EXPECT_EQ((*faults.too_deep_at)[1], "a");
}

// A text whose members are already sorted and unique comes back byte for byte, white space and
// number spelling included. Otherwise it is printed again with sorted keys and the last value of a
// repeated member. Unreadable text, invalid UTF-8 or too deep nesting gives the fallback.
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

TEST(OutsideJson, StopsPastTheValueBoundAndNotesWhere) {
  const std::string text = R"({"a":1,"b":[1,2,3]})";
  JsonFaults within;
  // With a bound of 5 the text reads whole and no fault is noted. With 4 the reader stops inside
  // b's list and notes the path b, "".
  const Json value = read_json_noting_faults(text, within, 5);
  EXPECT_FALSE(within.any());
  EXPECT_EQ(value, Json::parse(text));

  JsonFaults past;
  read_json_noting_faults(text, past, 4);
  ASSERT_TRUE(past.too_many_at);
  EXPECT_EQ(*past.too_many_at, (std::vector<std::string>{"b", ""}));
  EXPECT_TRUE(past.any());

  EXPECT_TRUE(json_holds_at_most(text, 5));
  EXPECT_FALSE(json_holds_at_most(text, 4));
  // json_holds_at_most answers true for unreadable text, even with a bound of 0.
  EXPECT_TRUE(json_holds_at_most("{not json", 0));
}

// `count` members of a list or an object, each made by `item` from its index.
std::string many(size_t count, bool object, const std::function<std::string(size_t)>& item) {
  // many(2, false, ...) with items "{}" gives [{},{}].
  std::string text(1, object ? '{' : '[');
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += item(i);
  }
  return text + (object ? '}' : ']');
}

// Every reader of outside JSON takes time in proportion to the text. The
// bound is loose: it only tells linear reading (well under a second here)
// from the quadratic reading wide lists of objects once had (minutes).
TEST(OutsideJson, ReadsEveryShapeInTimeLinearInItsSize) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kBound = std::chrono::seconds(20);
  struct Case {
    std::string name;
    std::string text;
    size_t want_members;  // of "x"
  };
  // 8 << 20 is 8,388,608 bytes, the 8 MB key.
  const std::string long_key(8 << 20, 'k');
  const Case cases[] = {
      {"640,000 empty objects",
       R"({"x":)" + many(640'000, false, [](size_t) { return "{}"; }) + "}", 640'000},
      {"300,000 objects of two members out of order",
       R"({"x":)" + many(300'000, false, [](size_t) { return R"({"b":1,"a":2})"; }) + "}", 300'000},
      {"1,000,000 short strings",
       R"({"x":)" + many(1'000'000, false, [](size_t) { return R"("ab")"; }) + "}", 1'000'000},
      {"1,000,000 numbers",
       R"({"x":)" + many(1'000'000, false, [](size_t i) { return std::to_string(i); }) + "}",
       1'000'000},
      {"300,000 members of one object",
       R"({"x":)" +
           many(300'000, true, [](size_t i) { return "\"k" + std::to_string(i) + "\":0"; }) + "}",
       300'000},
      {"one key of 8 MB", R"({"x":{")" + long_key + R"(":1}})", 1},
      {"1,000 keys of 10 KB",
       R"({"x":)" +
           many(1'000, true,
                [](size_t i) {
                  return "\"" + std::to_string(i) + std::string(10'000, 'k') + "\":[]";
                }) +
           "}",
       1'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = Clock::now();
    // Each case is read three ways: into Json, into OrderedJson, and into Json again from
    // stored_json_text's output. All three together must finish within kBound.
    EXPECT_EQ(read_outside_json(c.text)["x"].size(), c.want_members);
    EXPECT_EQ(read_outside_ordered_json(c.text)["x"].size(), c.want_members);
    EXPECT_EQ(read_outside_json(stored_json_text(c.text, "null"))["x"].size(), c.want_members);
    EXPECT_LT(Clock::now() - start, kBound);
  }
}

}  // namespace
}  // namespace kestrova
