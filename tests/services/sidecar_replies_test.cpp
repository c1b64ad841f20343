/*
 * Tests the decoders for the two sidecar reply records by feeding raw bodies to each record's
 * decode. An accepted body is compared by its re-encoded JSON; a rejected one is checked by
 * finding a fragment in the ReplyDecodeError message. The OCR cases cover required members,
 * integer ranges and types, duplicate keys at the top level, ignored extras and malformed JSON.
 * The parse cases cover metadata passed through as it came, repeated keys inside metadata, nesting
 * depth and number overflow.
 */
#include "services/sidecar_replies.h"

#include <gtest/gtest.h>

#include <optional>

namespace kestrova::services {
namespace {

// One body and its expected outcome, shared by both record types through check.
struct Case {
  std::string_view name;
  std::string_view body;
  std::optional<std::string_view> want;  // the record as the page gets it; none: rejected
  std::string_view error = "";           // part of the reader's message when rejected
};

template <class Record>
void check(const Case& c) {
  SCOPED_TRACE(c.name);
  try {
    const std::string got = Record::decode(c.body).to_json().dump();
    ASSERT_TRUE(c.want) << "accepted as " << got;
    EXPECT_EQ(got, *c.want);
  } catch (const ReplyDecodeError& e) {
    ASSERT_FALSE(c.want) << "rejected: " << e.what();
    EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
  }
}

// The first case shows white space around the body accepted, elapsed_ms dropped and members
// re-emitted in fixed order. Page offsets keep -1 and 9007199254740993 (2^53+1) exactly, while
// 9223372036854775808 (2^63) is refused, so offsets are read as signed 64-bit integers. Pages
// accept 4294967295 but refuse 4294967296, -1 and 2.0. An integer confidence of 1 comes back as
// 1.0. A missing page_offsets becomes an empty list, but an explicit null is refused.
TEST(SidecarReplies, OcrDecodesStrictlyAndAnswersTheMembersInOrder) {
  const Case cases[] = {
      {"all members, extras ignored",
       R"( {"pages":2,"elapsed_ms":9,"page_offsets":[0,-1,9007199254740993],"text":"hé",)"
       R"("languages_detected":["eng"],"confidence":0.5} )",
       R"({"text":"hé","confidence":0.5,"languages_detected":["eng"],"pages":2,)"
       R"("page_offsets":[0,-1,9007199254740993]})"},
      {"no page offsets, integer confidence",
       R"({"text":"","confidence":1,"languages_detected":[],"pages":0})",
       R"({"text":"","confidence":1.0,"languages_detected":[],"pages":0,"page_offsets":[]})"},
      {"largest page count",
       R"({"text":"","confidence":0,"languages_detected":[],"pages":4294967295})",
       R"({"text":"","confidence":0.0,"languages_detected":[],"pages":4294967295,"page_offsets":[]})"},
      {"no confidence", R"({"text":"t","languages_detected":[],"pages":1})", std::nullopt,
       "missing member `confidence`"},
      {"no pages", R"({"text":"t","confidence":1,"languages_detected":[]})", std::nullopt,
       "missing member `pages`"},
      {"no languages", R"({"text":"t","confidence":1,"pages":1})", std::nullopt,
       "missing member `languages_detected`"},
      {"no text", R"({"confidence":1,"languages_detected":[],"pages":1})", std::nullopt,
       "missing member `text`"},
      {"null confidence", R"({"text":"t","confidence":null,"languages_detected":[],"pages":1})",
       std::nullopt, "`confidence`"},
      {"null page offsets",
       R"({"text":"t","confidence":1,"languages_detected":[],"pages":1,"page_offsets":null})",
       std::nullopt, "`page_offsets`"},
      {"fractional page offset",
       R"({"text":"t","confidence":1,"languages_detected":[],"pages":1,"page_offsets":[1.5]})",
       std::nullopt, "`page_offsets`"},
      {"page offset past 64 bits",
       R"({"text":"t","confidence":1,"languages_detected":[],"pages":1,)"
       R"("page_offsets":[9223372036854775808]})",
       std::nullopt, "`page_offsets`"},
      {"negative pages", R"({"text":"t","confidence":1,"languages_detected":[],"pages":-1})",
       std::nullopt, "`pages`"},
      {"pages past 32 bits",
       R"({"text":"t","confidence":1,"languages_detected":[],"pages":4294967296})", std::nullopt,
       "`pages`"},
      {"fractional pages", R"({"text":"t","confidence":1,"languages_detected":[],"pages":2.0})",
       std::nullopt, "`pages`"},
      {"language that is not text",
       R"({"text":"t","confidence":1,"languages_detected":["eng",3],"pages":1})", std::nullopt,
       "`languages_detected`"},
      {"text given twice",
       R"({"text":"a","confidence":1,"languages_detected":[],"pages":1,"text":"b"})", std::nullopt,
       "duplicate member `text`"},
      {"ignored member given twice",
       R"({"text":"a","confidence":1,"languages_detected":[],"pages":1,"x":1,"x":2})", std::nullopt,
       "duplicate member `x`"},
      {"empty body", "", std::nullopt, "line 1, column 1"},
      {"not JSON", "Traceback (most recent call last):", std::nullopt, "line 1"},
      {"two values", R"({"text":"a","confidence":1,"languages_detected":[],"pages":1} {})",
       std::nullopt, "parse error"},
      {"a list", "[]", std::nullopt, "expected a JSON object, found array"},
  };
  // Every case runs through check as an OcrResult.
  for (const auto& c : cases) check<OcrResult>(c);
}

TEST(SidecarReplies, ParsePassesMetadataOnUnchangedAndRejectsRepeatsAtAnyDepth) {
  // 100,000 opening brackets then 100,000 closing ones must be refused by the 128-level limit, not
  // decoded.
  const std::string deep_metadata =
      R"({"text":"t","metadata":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  // Absent metadata becomes null, object metadata keeps its key order ("z" before "a"), and extra
  // top-level members such as pages are dropped. Duplicate keys are refused inside metadata as
  // well, yet the same key in two sibling objects is accepted.
  const Case cases[] = {
      {"no metadata", R"({"text":"body"})", R"({"text":"body","metadata":null})"},
      {"object metadata keeps its order",
       R"({"metadata":{"z":1,"a":[true,null]},"text":"t","pages":3})",
       R"({"text":"t","metadata":{"z":1,"a":[true,null]}})"},
      {"list metadata", R"({"text":"t","metadata":[1,"two"]})",
       R"({"text":"t","metadata":[1,"two"]})"},
      {"null metadata", R"({"text":"t","metadata":null})", R"({"text":"t","metadata":null})"},
      {"text that is not text", R"({"text":7})", std::nullopt, "`text`"},
      {"metadata given twice", R"({"text":"t","metadata":1,"metadata":2})", std::nullopt,
       "duplicate member `metadata`"},
      {"a member repeated inside metadata", R"({"text":"t","metadata":{"a":1,"a":2}})",
       std::nullopt, "duplicate member `a`"},
      {"the same key in sibling objects is fine", R"({"text":"t","metadata":[{"a":1},{"a":2}]})",
       R"({"text":"t","metadata":[{"a":1},{"a":2}]})"},
      {"metadata nested 100,000 deep", deep_metadata, std::nullopt,
       "nested deeper than 128 levels"},
      {"metadata with a number out of range", R"({"text":"t","metadata":{"n":1e999}})",
       std::nullopt, "number overflow"},
  };
  // Every case runs through check as a ParseResult.
  for (const auto& c : cases) check<ParseResult>(c);
}

}  // namespace
}  // namespace kestrova::services
