/*
 * Checks JsonWriter, which builds JSON text through calls that open and close containers, name
 * keys and add values, handing back the text at the end. Each string written must parse back to
 * its text with ill-formed UTF-8 replaced. It must also match, byte for byte, what the library
 * prints in replace mode. A longer run of calls must nest containers and put commas only between
 * values.
 */
#include "utils/json_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace kestrova {
namespace {

// A fresh writer per call, so the result is one JSON string literal and nothing more.
std::string written_string(std::string_view text) {
  JsonWriter writer;
  writer.string(text);
  return writer.text();
}

TEST(JsonWriter, StringsReadBackAsTheTextWithIllFormedUtf8Replaced) {
  struct Case {
    std::string name;
    std::string text;
    std::string want;  // the value the written text parses to
  };
  // r is the three-byte replacement character expected in place of each ill-formed piece.
  const std::string r = "\xEF\xBF\xBD";
  std::string every_control;
  // c runs from 0 to 0x1F, the 32 control characters JSON may not hold raw.
  for (char c = 0; c < 0x20; ++c) every_control.push_back(c);
  // A cut-off sequence gives one replacement, as in "a\xE4\xB8z", but a whole sequence for a
  // forbidden value gives one per byte: two for the overlong form, three for the surrogate, four
  // past U+10FFFF. A quote after a lone lead byte survives as its own character.
  const Case cases[] = {
      {"empty", "", ""},
      {"plain", "Passeport de Marie.pdf", "Passeport de Marie.pdf"},
      {"quotes and backslashes", R"(say "hi" \ C:\dir\)", R"(say "hi" \ C:\dir\)"},
      {"every control character", every_control, every_control},
      {"delete and slash stand as they are", "\x7F/", "\x7F/"},
      {"NUL inside the text", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"two, three and four bytes", "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x93\x84",
       "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x93\x84"},
      {"line and paragraph separators", "\xE2\x80\xA8\xE2\x80\xA9", "\xE2\x80\xA8\xE2\x80\xA9"},
      {"lone continuation byte", "a\x80z", "a" + r + "z"},
      {"invalid lead byte", "\xFF.pdf", r + ".pdf"},
      {"truncated in the middle", "a\xE4\xB8z", "a" + r + "z"},
      {"truncated at the end", "a\xF0\x9F\x93", "a" + r},
      {"bad byte after an escape", "\n\xC3", "\n" + r},
      {"overlong form", "\xC0\xAF", r + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"lead byte followed by a quote", "\xC3\"", r + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string written = written_string(c.text);
    EXPECT_EQ(Json::parse(written), Json(c.want));
    // The same text the library prints with replacement, byte for byte.
    EXPECT_EQ(written, Json(c.text).dump(-1, ' ', false, Json::error_handler_t::replace));
  }
}

// An empty optional is written as null and a present one as its value. key() and the begin and end
// calls return the writer so they chain, and raw() puts its text in as given.
TEST(JsonWriter, NestsContainersWithCommasOnlyBetweenValues) {
  JsonWriter writer;
  writer.begin_object();
  writer.member("name", std::string("Dupont"));
  writer.member("absent", std::optional<std::string>());
  writer.member("present", std::optional<std::string>("x"));
  writer.member("count", int64_t{-42});
  writer.member("largest", std::numeric_limits<int64_t>::max());
  writer.member("tags", std::vector<std::string>{"a", "b"});
  writer.member("no list", std::optional<std::vector<std::string>>());
  writer.member("empty list", std::vector<std::string>{});
  writer.key("empty object").begin_object().end_object();
  writer.key("rows").begin_array();
  for (int i = 0; i < 2; ++i) writer.begin_object().member("i", int64_t{i}).end_object();
  writer.begin_array().boolean(true).boolean(false).null().end_array();
  writer.end_array();
  writer.key("raw").raw(R"({"b":[1,2]})");
  writer.end_object();

  const OrderedJson want = OrderedJson::parse(R"({
    "name": "Dupont", "absent": null, "present": "x", "count": -42,
    "largest": 9223372036854775807, "tags": ["a", "b"], "no list": null, "empty list": [],
    "empty object": {}, "rows": [{"i": 0}, {"i": 1}, [true, false, null]],
    "raw": {"b": [1, 2]}})");
  // Both sides are read as OrderedJson, so white space is ignored but members must keep the order
  // of the calls.
  EXPECT_EQ(OrderedJson::parse(writer.text()).dump(), want.dump());
}

}  // namespace
}  // namespace kestrova
