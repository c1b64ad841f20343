/*
 * Checks the helpers that move JSON between text columns and Json values. The four readers take an
 * optional text and never throw; for missing, unreadable, too deep or wrongly shaped text they
 * give an empty list, an empty object or null. to_json_column writes compact text with object keys
 * in byte order, and its output reads back equal. Invalid UTF-8 in a string is replaced rather
 * than refused.
 */
#include "utils/json_columns.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace kestrova {
namespace {

TEST(JsonColumns, ReadingFallsBackInsteadOfFailing) {
  struct Case {
    std::string_view name;
    std::optional<std::string> column;
    Json list_or_empty;
    Json object_or_empty;
    Json list_or_null;
    Json value_or_null;
  };
  const Json list = Json::parse(R"([1,"a",{"b":null}])");
  const Json object = Json::parse(R"({"k":[1,2],"n":null})");
  const Json empty_list = Json::array();
  const Json empty_object = Json::object();
  // Each row lists the expected results in the order list_or_empty, object_or_empty, list_or_null,
  // value_or_null. A JSON string holding "[1]" stays a string and is not read again as a list.
  const Case cases[] = {
      {"NULL", std::nullopt, empty_list, empty_object, nullptr, nullptr},
      {"empty text", "", empty_list, empty_object, nullptr, nullptr},
      {"not JSON", "tags: a, b", empty_list, empty_object, nullptr, nullptr},
      {"truncated list", "[1,2", empty_list, empty_object, nullptr, nullptr},
      {"number out of range", "1e400", empty_list, empty_object, nullptr, nullptr},
      {"list", R"( [1,"a",{"b":null}] )", list, empty_object, list, list},
      {"empty list", "[]", empty_list, empty_object, empty_list, empty_list},
      {"object", R"({"n":null,"k":[1,2]})", empty_list, object, nullptr, object},
      {"JSON null", "null", empty_list, empty_object, nullptr, nullptr},
      {"string", R"("[1]")", empty_list, empty_object, nullptr, "[1]"},
      {"number", "42", empty_list, empty_object, nullptr, 42},
      {"list nested 100,000 deep", std::string(100'000, '[') + std::string(100'000, ']'),
       empty_list, empty_object, nullptr, nullptr},
      {"object nested past the bound",
       [] {
         // Builds 200 objects nested through key "a" around 1, closed by 200 braces, which every
         // reader must treat like unreadable text.
         std::string text;
         for (int i = 0; i < 200; ++i) text += R"({"a":)";
         return text + "1" + std::string(200, '}');
       }(),
       empty_list, empty_object, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json_list_or_empty(c.column), c.list_or_empty);
    EXPECT_EQ(json_object_or_empty(c.column), c.object_or_empty);
    EXPECT_EQ(json_list_or_null(c.column), c.list_or_null);
    EXPECT_EQ(json_value_or_null(c.column), c.value_or_null);
  }
}

TEST(JsonColumns, WritesCompactlyWithKeysInByteOrder) {
  struct Case {
    std::string_view name;
    std::string_view input;
    std::string_view want;
  };
  const Case cases[] = {
      {"nested objects sorted", R"({ "b": 1, "a": { "d": [1, 2], "c": null } })",
       R"({"a":{"c":null,"d":[1,2]},"b":1})"},
      {"upper case before lower", R"({"a":1,"B":2,"_":3})", R"({"B":2,"_":3,"a":1})"},
      {"non-ASCII after ASCII, kept as UTF-8", R"({"é":"café","z":"\u00e9"})",
       R"({"z":"é","é":"café"})"},
      {"list order kept", R"([3, 1, 2])", "[3,1,2]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_json_column(Json::parse(c.input)), c.want);
  }
}

TEST(JsonColumns, WrittenColumnReadsBackEqual) {
  const Json value = Json::parse(R"({"tags":["a","b"],"meta":{"pages":3,"ratio":0.5}})");
  EXPECT_EQ(json_value_or_null(to_json_column(value)), value);
}

TEST(JsonColumns, WritingInvalidUtf8ReplacesItInsteadOfFailing) {
  // Byte 0xFF never occurs in valid UTF-8; the expected column holds the three-byte replacement
  // character in its place, and writing does not throw.
  const Json value = {{"name", std::string("scan\xff.pdf")}};
  EXPECT_EQ(to_json_column(value), "{\"name\":\"scan\xEF\xBF\xBD.pdf\"}");
}

}  // namespace
}  // namespace kestrova
