/*
 * Tests the custom document-type commands and the required-document override commands. Key and
 * label checks are pure functions, so they are called directly against tables of cases. The
 * command tests go through the LibraryCommands helpers against a library database. `ok` gives a
 * command's result value, and `call` gives an outcome carrying an `ok` flag and error text.
 * Refused commands are expected to leave stored rows untouched.
 */
#include "commands/custom_type_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/library_commands.h"

namespace kestrova::commands {
namespace {

using testing::keys_of;
using testing::LibraryCommands;

// The table pins both length bounds: 2 and 32 bytes are accepted, 1 and 33 are refused. Digits
// alone pass, and an underscore passes only between other characters, never leading, trailing or
// alone. Upper case, hyphens, spaces, bytes outside lower-case ASCII and an embedded NUL are
// refused. The NUL case is built with an explicit length of 4 so the byte after the NUL stays in
// the string.
TEST(DocTypeKeys, AreLowerCaseWordsOfTwoToThirtyTwoBytes) {
  struct Case {
    std::string key;
    bool valid;
  };
  const Case cases[] = {
      {"ab", true},
      {std::string(32, 'a'), true},
      {"tax_return_2024", true},
      {"a_b", true},
      {"2024", true},
      {"a", false},
      {std::string(33, 'a'), false},
      {"", false},
      {"_tax", false},
      {"tax_", false},
      {"__", false},
      {"Tax", false},
      {"tax-return", false},
      {"tax return", false},
      {"caf\xC3\xA9", false},
      {std::string("ta\0x", 4), false},
  };
  for (const auto& c : cases) {
    // Prints the key with each failing expectation, so the failing row can be found.
    SCOPED_TRACE(c.key);
    EXPECT_EQ(is_valid_doc_type_key(c.key), c.valid);
  }
}

// Shape is checked before contents, and only the first broken rule is reported. Any JSON other
// than an object gives not_object. An empty object, a non-string value or whitespace-only text
// gives not_text; that whitespace includes Unicode spaces written as JSON escapes. Any locale key
// is accepted, even an empty one, and padded text is accepted as long as something remains.
TEST(DocTypeLabels, AreRefusedWithTheFirstRuleTheyBreak) {
  const std::string not_object = "labels must be a JSON object";
  const std::string not_text = "labels must map locales to non-empty strings";
  struct Case {
    std::string name;
    std::string labels;
    std::string want;  // "" when accepted
  };
  const Case cases[] = {
      {"one locale", R"({"en":"Lease"})", ""},
      {"any locale key", R"({"":"Lease","zh-CN":"租约"})", ""},
      {"padded text", R"({"en":"  Lease "})", ""},
      {"list", R"(["Lease"])", not_object},
      {"number", "3", not_object},
      {"text", R"("Lease")", not_object},
      {"null", "null", not_object},
      {"empty object", "{}", not_text},
      {"number value", R"({"en":"Lease","fr":3})", not_text},
      {"spaces", R"({"en":"   "})", not_text},
      {"unicode spaces", "{\"en\":\"\\u00a0\\u2003\\n\"}", not_text},
      {"null value", R"({"en":null})", not_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // An accepted case reaches the first EXPECT_EQ, so a case meant to be refused fails there. A
    // refused case compares the exception text exactly.
    try {
      check_doc_type_labels(c.labels);
      EXPECT_EQ(c.want, "");
    } catch (const CommandError& e) {
      EXPECT_EQ(e.what(), c.want);
    }
  }
}

// Input that does not parse gets a fixed prefix followed by the parser's own detail. Only the
// prefix and a non-empty remainder are checked, so the detail wording may change freely.
TEST(DocTypeLabels, ThatAreNotJsonNameTheParserProblem) {
  for (const std::string labels : {"", "{en: Lease}", R"({"en":"Lease"} x)"}) {
    SCOPED_TRACE(labels);
    try {
      check_doc_type_labels(labels);
      ADD_FAILURE() << "accepted";
    } catch (const CommandError& e) {
      const std::string text = e.what();
      // rfind with position 0 can only match at the start, so this is a starts-with check.
      EXPECT_EQ(text.rfind("labels not valid JSON: ", 0), 0u) << text;
      EXPECT_GT(text.size(), std::string("labels not valid JSON: ").size()) << text;
    }
  }
}

class CustomTypeCommands : public ::testing::Test, public LibraryCommands {};

// A valid row is stored first. Each refused upsert then breaks a different rule. "Lease" with bad
// labels reports the key error, which proves the key is checked before the labels.
TEST_F(CustomTypeCommands, RefusedUpsertsChangeNothingAndTheKeyIsCheckedFirst) {
  ok("upsert_custom_doc_type", {{"key", "lease"}, {"labels", R"({"en":"Lease"})"}});
  struct Case {
    std::string key;
    std::string labels;
    std::string want;
  };
  const Case cases[] = {
      {"Lease", "[]", "invalid document-type key: Lease"},
      {"lease", "[]", "labels must be a JSON object"},
      {"lease", R"({"en":" "})", "labels must map locales to non-empty strings"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " " + c.labels);
    const auto result = call("upsert_custom_doc_type", {{"key", c.key}, {"labels", c.labels}});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.want);
  }
  // group_concat joins every row, so any added or altered row would change this text.
  EXPECT_EQ(library.scalar("SELECT group_concat(key || '=' || labels) FROM custom_document_types"),
            R"(lease={"en":"Lease"})");
}

// Labels are stored and listed as the exact text given, spaces kept, not re-serialised JSON.
// Deleting a type leaves documents that carry its key untouched.
TEST_F(CustomTypeCommands, AnswerTypesWithLabelsAsTextAndCountDocuments) {
  EXPECT_EQ(ok("upsert_custom_doc_type", {{"key", "lease"}, {"labels", R"({ "en" : "Lease" })"}}),
            nullptr);
  const OrderedJson listed = ok("list_custom_doc_types", Json::object());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(keys_of(listed[0]), (std::vector<std::string>{"key", "labels", "createdAt"}));
  EXPECT_EQ(listed[0]["labels"], R"({ "en" : "Lease" })");

  library.add_archive("a");
  library.add_document("a", "d");
  // Sets the type directly in SQL, since no command here assigns one.
  execute(library.db(), "UPDATE documents SET document_type = 'lease'");
  EXPECT_EQ(ok("count_docs_with_type", {{"key", "lease"}}), 1);
  EXPECT_EQ(ok("delete_custom_doc_type", {{"key", "lease"}}), nullptr);
  EXPECT_EQ(ok("list_custom_doc_types", Json::object()), OrderedJson::array());
  // Still 1: deleting the type does not count or clear the documents that use it.
  EXPECT_EQ(ok("count_docs_with_type", {{"key", "lease"}}), 1);
}

// A reason may be given, passed as explicit null, or left out; both of the last two read back as
// null. Status is required. Archive "b" exists only so the all-archives listing counts 3 rows
// against 2 for archive "a".
TEST_F(CustomTypeCommands, OverridesTakeAnOptionalReason) {
  ok("set_required_doc_override",
     {{"archiveId", "a"}, {"docKey", "passport"}, {"status", "na"}, {"reason", "lost"}});
  ok("set_required_doc_override",
     {{"archiveId", "a"}, {"docKey", "lease"}, {"status", "na"}, {"reason", nullptr}});
  ok("set_required_doc_override", {{"archiveId", "b"}, {"docKey", "lease"}, {"status", "na"}});

  // A missing required argument is reported in the fixed "invalid args `name` for command `cmd`:
  // detail" form.
  const auto missing = call("set_required_doc_override", {{"archiveId", "a"}, {"docKey", "x"}});
  EXPECT_EQ(missing.error,
            "invalid args `status` for command `set_required_doc_override`: command "
            "set_required_doc_override missing required key status");

  const OrderedJson one = ok("list_required_doc_overrides", {{"archiveId", "a"}});
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(keys_of(one[0]),
            (std::vector<std::string>{"archiveId", "docKey", "status", "reason", "createdAt"}));
  for (const auto& row : one) {
    EXPECT_EQ(row["reason"], row["docKey"] == "passport" ? OrderedJson("lost") : OrderedJson());
  }
  EXPECT_EQ(ok("list_all_required_doc_overrides", Json::object()).size(), 3u);

  EXPECT_EQ(ok("clear_required_doc_override", {{"archiveId", "a"}, {"docKey", "passport"}}),
            nullptr);
  // Clearing an override that no longer exists still answers null rather than an error.
  EXPECT_EQ(ok("clear_required_doc_override", {{"archiveId", "a"}, {"docKey", "passport"}}),
            nullptr);
  EXPECT_EQ(ok("list_required_doc_overrides", {{"archiveId", "a"}}).size(), 1u);
}

}  // namespace
}  // namespace kestrova::commands
