/*
 * Exercises custom document types and required-document overrides against a fresh TestLibrary.
 * Custom types are upserted by key, listed oldest first, deleted by key, and counted against
 * documents' document_type. The Overrides fixture adds set, which writes an override with status
 * "na" unless told otherwise, and keys, which flattens rows to sorted "archive/key=status" strings
 * so comparisons ignore list order. Tests backdate created_at to kLongAgo with raw SQL to see
 * which writes keep the first creation time and which rewrite it.
 */
#include "db/queries/custom_type_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_library.h"

namespace kestrova::db {
namespace {

using testing::DocumentOptions;
using testing::TestLibrary;

// A fixed old timestamp; after backdating, a value later than it shows that a write restamped the
// row.
constexpr const char* kLongAgo = "2020-01-01T00:00:00+00:00";

class CustomTypes : public ::testing::Test {
 protected:
  Db& db() { return library.db(); }

  void set_type(const std::string& document_id, const std::string& type) {
    // Writes the type directly, with its exact spelling, so the count test can compare case
    // variants.
    execute(db(), "UPDATE documents SET document_type = ?1 WHERE id = ?2", type, document_id);
  }

  TestLibrary library;
};

TEST_F(CustomTypes, UpsertReplacesTheLabelsAndKeepsTheFirstCreationTime) {
  upsert_custom_doc_type(db(), "tax_return", R"({"en":"Tax return"})");
  execute(db(), "UPDATE custom_document_types SET created_at = ?1", kLongAgo);
  // The second upsert for the same key changes the labels but is expected to keep the backdated
  // created_at.
  upsert_custom_doc_type(db(), "tax_return", R"({"fr":"Déclaration", "en":"Tax"})");

  const auto all = list_custom_doc_types(db());
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].created_at, kLongAgo);
  // The labels come back as the stored text, member order and spacing kept.
  EXPECT_EQ(all[0].labels, R"({"fr":"Déclaration", "en":"Tax"})");
  // to_json gives labels as a JSON string holding the stored text, not as a parsed object.
  EXPECT_EQ(all[0].to_json().dump(),
            R"({"key":"tax_return","labels":"{\"fr\":\"Déclaration\", \"en\":\"Tax\"}",)"
            R"("createdAt":"2020-01-01T00:00:00+00:00"})");
}

TEST_F(CustomTypes, AreListedOldestFirstAndDeletedByKey) {
  upsert_custom_doc_type(db(), "late", "{}");
  upsert_custom_doc_type(db(), "early", "{}");
  // "late" is inserted first, so oldest-first order here comes from the backdated created_at, not
  // from insertion order.
  execute(db(), "UPDATE custom_document_types SET created_at = ?1 WHERE key = 'early'", kLongAgo);
  const auto all = list_custom_doc_types(db());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].key, "early");
  EXPECT_EQ(all[1].key, "late");

  delete_custom_doc_type(db(), "early");
  // Deleting a key that never existed is expected not to throw.
  EXPECT_NO_THROW(delete_custom_doc_type(db(), "never"));
  ASSERT_EQ(list_custom_doc_types(db()).size(), 1u);
  EXPECT_EQ(list_custom_doc_types(db())[0].key, "late");
}

TEST_F(CustomTypes, CountIncludesSupersededVersionsAndLeavesOutTrashedDocuments) {
  library.add_archive("a");
  library.add_document("a", "v1");
  DocumentOptions newer;
  newer.previous_version_id = "v1";
  library.add_document("a", "v2", newer);
  DocumentOptions trashed;
  trashed.trashed_at = kLongAgo;
  library.add_document("a", "binned", trashed);
  library.add_document("a", "other");
  for (const char* id : {"v1", "v2", "binned"}) set_type(id, "lease");
  // "Lease" differs from "lease" only in case, and the count below leaves it out, so the match is
  // case-sensitive.
  set_type("other", "Lease");

  upsert_custom_doc_type(db(), "lease", R"({"en":"Lease"})");
  // v1 (superseded) and v2 count; "binned" is trashed and does not, giving 2.
  EXPECT_EQ(count_docs_with_type(db(), "lease"), 2);
  delete_custom_doc_type(db(), "lease");
  // Deleting the type does not change documents: the count stays 2 and v2 keeps "lease" as its
  // type.
  EXPECT_EQ(count_docs_with_type(db(), "lease"), 2);
  EXPECT_EQ(library.scalar("SELECT document_type FROM documents WHERE id = 'v2'"), "lease");
  EXPECT_EQ(count_docs_with_type(db(), "none"), 0);
}

class Overrides : public CustomTypes {
 protected:
  void set(const std::string& archive, const std::string& key,
           const std::optional<std::string>& reason, const std::string& status = "na") {
    // Every override in these tests goes through this helper; status defaults to "na" and reason
    // may be absent.
    set_required_doc_override(db(), NewRequiredDocOverride{archive, key, status, reason});
  }

  // archive/key=status of every override, sorted (the lists have no order).
  static std::vector<std::string> keys(const std::vector<RequiredDocOverride>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.archive_id + "/" + r.doc_key + "=" + r.status);
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(Overrides, SettingAgainRewritesStatusReasonAndTime) {
  set("a", "passport", "lost in 2019");
  execute(db(), "UPDATE required_doc_overrides SET created_at = ?1", kLongAgo);
  set("a", "passport", std::nullopt, "waived");

  const auto rows = list_required_doc_overrides(db(), "a");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, "waived");
  EXPECT_EQ(rows[0].reason, std::nullopt);
  EXPECT_GT(rows[0].created_at, kLongAgo);
  // An absent reason is written as JSON null, not left out of the object.
  EXPECT_EQ(rows[0].to_json().dump(), R"({"archiveId":"a","docKey":"passport","status":"waived",)"
                                      R"("reason":null,"createdAt":")" +
                                          rows[0].created_at + R"("})");
}

TEST_F(Overrides, AreListedPerArchiveOrAllAndOutliveTheirArchive) {
  library.add_archive("gone");
  set("gone", "passport", "moved abroad");
  set("a", "passport", std::nullopt);
  set("a", "lease", std::nullopt);
  // The archive row is removed with raw SQL; its override is expected to survive in the
  // all-archives listing.
  execute(db(), "DELETE FROM archives WHERE id = 'gone'");

  EXPECT_EQ(keys(list_required_doc_overrides(db(), "a")),
            (std::vector<std::string>{"a/lease=na", "a/passport=na"}));
  EXPECT_EQ(keys(list_all_required_doc_overrides(db())),
            (std::vector<std::string>{"a/lease=na", "a/passport=na", "gone/passport=na"}));
  // An archive id with no overrides gives an empty list.
  EXPECT_TRUE(list_required_doc_overrides(db(), "nobody").empty());
}

TEST_F(Overrides, ClearRemovesOnePairAndIgnoresAMissingOne) {
  set("a", "passport", std::nullopt);
  set("a", "lease", std::nullopt);
  set("b", "passport", std::nullopt);
  // Only the a/passport pair goes; b/passport with the same key stays.
  clear_required_doc_override(db(), "a", "passport");
  // Clearing a pair that is already gone is expected not to throw.
  EXPECT_NO_THROW(clear_required_doc_override(db(), "a", "passport"));
  EXPECT_EQ(keys(list_all_required_doc_overrides(db())),
            (std::vector<std::string>{"a/lease=na", "b/passport=na"}));
}

}  // namespace
}  // namespace kestrova::db
