/*
 * Checks how Args reads a command's JSON arguments by key: each rejection text names the key, then
 * the command, then the reason; null or absent optional keys take the given default; keys nobody
 * reads are ignored. Payload is a small record read through its from_json hook, so failures inside
 * a nested object surface too. Every rejection is caught as a CommandError and compared as text
 * through testing::error_of.
 */
#include "commands/args.h"

#include <gtest/gtest.h>

#include "support/thrown_text.h"

namespace kestrova::commands {
namespace {

// A record Args can read as a nested object: kRecordName is the name quoted in type errors
// ("expected struct Payload"), and from_json reads a required name and an optional size through
// the FieldReader, so an object without name fails with "missing field `name`".
struct Payload {
  static constexpr const char* kRecordName = "Payload";
  std::string name;
  std::optional<int64_t> size;
  static Payload from_json(const FieldReader& r) {
    return {r.required<std::string>("name"), r.optional<int64_t>("size")};
  }
};

// Each case pairs arguments with one read; the expected text always repeats the key and command
// before the colon and gives the reason after it.
TEST(Args, RejectionTextsNameKeyCommandAndReason) {
  struct Case {
    std::string_view name;
    Json args;
    std::function<void(const Args&)> read;
    std::string want;
  };
  const Case cases[] = {
      {"missing required key", Json::object(),
       [](const Args& a) { a.required<std::string>("path"); },
       "invalid args `path` for command `cmd`: command cmd missing required key path"},
      {"null for a required key", {{"path", nullptr}},
       [](const Args& a) { a.required<std::string>("path"); },
       "invalid args `path` for command `cmd`: invalid type: null, expected a string"},
      {"null payload", {{"payload", nullptr}}, [](const Args& a) { a.required<Payload>("payload"); },
       "invalid args `payload` for command `cmd`: invalid type: null, expected struct Payload"},
      {"wrong shape", {{"path", 5}}, [](const Args& a) { a.required<std::string>("path"); },
       "invalid args `path` for command `cmd`: invalid type: integer `5`, expected a string"},
      {"port out of range", {{"port", 70000}}, [](const Args& a) { a.required<uint16_t>("port"); },
       "invalid args `port` for command `cmd`: invalid value: integer `70000`, expected u16"},
      {"negative for unsigned", {{"limit", -1}}, [](const Args& a) { a.required<uint32_t>("limit"); },
       "invalid args `limit` for command `cmd`: invalid value: integer `-1`, expected u32"},
      {"float for an integer", {{"limit", 1.5}}, [](const Args& a) { a.required<int64_t>("limit"); },
       "invalid args `limit` for command `cmd`: invalid type: floating point `1.5`, expected i64"},
      {"first bad argument in declared order", Json::object(),
       [](const Args& a) {
         // This first read throws, so sourcePath is never reached: only the first failing key, in
         // the order the reads are made, is named.
         a.required<std::string>("archiveId");
         a.required<std::string>("sourcePath");
       },
       "invalid args `archiveId` for command `cmd`: command cmd missing required key archiveId"},
      {"missing field inside a payload", {{"payload", {{"size", 3}}}},
       [](const Args& a) { a.required<Payload>("payload"); },
       "invalid args `payload` for command `cmd`: missing field `name`"},
      {"payload that is not an object", {{"payload", "x"}},
       [](const Args& a) { a.required<Payload>("payload"); },
       "invalid args `payload` for command `cmd`: invalid type: string \"x\", expected struct "
       "Payload"},
      {"list element of the wrong shape", {{"ids", {"a", 2}}},
       [](const Args& a) { a.required<std::vector<std::string>>("ids"); },
       "invalid args `ids` for command `cmd`: invalid type: integer `2`, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The command name "cmd" given here is the one every expected text quotes, both in backticks
    // and inside the missing-key reason.
    Args args("cmd", c.args);
    // error_of runs the read and yields the text of the CommandError it throws, which must match
    // the case exactly.
    EXPECT_EQ(testing::error_of<CommandError>([&] { c.read(args); }), c.want);
  }
}

// limit is present but null and offset is absent, and both give the default passed to optional_or;
// "unknown" is never read and raises nothing; the payload's absent size reads as an empty optional
// rather than an error.
TEST(Args, NullAndAbsentOptionalsTakeTheDefaultAndExtraKeysAreIgnored) {
  Args args("cmd", {{"limit", nullptr}, {"unknown", true}, {"payload", {{"name", "n"}}}});
  EXPECT_EQ(args.optional_or<int64_t>("limit", -1), -1);
  EXPECT_EQ(args.optional_or<int64_t>("offset", 0), 0);
  auto p = args.required<Payload>("payload");
  EXPECT_EQ(p.name, "n");
  EXPECT_FALSE(p.size.has_value());
}

TEST(Args, NonObjectArgumentsReadAsEmpty) {
  // A null argument value is read as an empty object, so asking for a key fails as a missing key,
  // not as a type error on the whole value.
  Args args("cmd", nullptr);
  EXPECT_EQ(testing::error_of<CommandError>([&] { args.required<std::string>("id"); }),
            "invalid args `id` for command `cmd`: command cmd missing required key id");
}

}  // namespace
}  // namespace kestrova::commands
