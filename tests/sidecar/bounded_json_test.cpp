/*
 * Tests parse_bounded_json, which parses text under a nesting limit of kMaxJsonDepth and reports a
 * JsonFault instead of throwing or exhausting the stack. Values that parse are compared with
 * nlohmann's own parse of the same text.
 */
#include "sidecar/bounded_json.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace kestrova::sidecar {
namespace {

// Depth n gives n opening brackets, then n closing ones; depth 3 gives "[[[]]]".
std::string nested_lists(int depth) {
  return std::string(static_cast<size_t>(depth), '[') +
         std::string(static_cast<size_t>(depth), ']');
}

// Depth n nests n objects around the number 1; depth 2 gives {"a":{"a":1}}.
std::string nested_objects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += R"({"a":)";
  text += "1";
  return text + std::string(static_cast<size_t>(depth), '}');
}

TEST(BoundedJson, ReadsValuesUpToTheBoundAndRefusesDeeperOnesWithoutCrashing) {
  struct Case {
    std::string name;
    std::string text;
    JsonFault want;
  };
  // Values exactly at the bound pass and one level more fails. The unclosed input must report
  // kTooDeep rather than kInvalid, so depth is checked while reading, before the missing end is
  // found. Trailing content after a value makes the text invalid.
  const Case cases[] = {
      {"flat object", R"({"file_path":"/a","job_id":null})", JsonFault::kNone},
      {"lists at the bound", nested_lists(kMaxJsonDepth), JsonFault::kNone},
      {"objects at the bound", nested_objects(kMaxJsonDepth), JsonFault::kNone},
      {"lists one past the bound", nested_lists(kMaxJsonDepth + 1), JsonFault::kTooDeep},
      {"objects one past the bound", nested_objects(kMaxJsonDepth + 1), JsonFault::kTooDeep},
      {"a hundred thousand levels", nested_lists(100'000), JsonFault::kTooDeep},
      {"deep but unclosed", std::string(100'000, '['), JsonFault::kTooDeep},
      {"not JSON", "not json", JsonFault::kInvalid},
      {"two values", "{} {}", JsonFault::kInvalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const BoundedJson parsed = parse_bounded_json(c.text);
    EXPECT_EQ(parsed.fault, c.want);
    if (c.want == JsonFault::kNone) {
      // Equal dumps mean the bounded parser built the same value the library would.
      EXPECT_EQ(parsed.value.dump(), nlohmann::json::parse(c.text).dump());
    }
  }
}

// A wide list of objects once took seconds at 200,000 and minutes beyond; the
// bound only tells linear reading from that.
TEST(BoundedJson, ReadsWideListsOfObjectsInLinearTime) {
  // 640,000 empty objects, none deeper than two levels, so only the reading time is under test.
  std::string text = "[{}";
  for (int i = 1; i < 640'000; ++i) text += ",{}";
  text += "]";
  const auto start = std::chrono::steady_clock::now();
  const BoundedJson parsed = parse_bounded_json(text);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(parsed.fault, JsonFault::kNone);
  // Every object is kept as its own element of the list.
  EXPECT_EQ(parsed.value.size(), 640'000u);
}

}  // namespace
}  // namespace kestrova::sidecar
