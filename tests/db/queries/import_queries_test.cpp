/*
 * Exercises the database lookups and writes an import uses. These are finding a duplicate by hash
 * within one archive, finding the latest live version of a filename, building a versioned relative
 * path, choosing a path that no row and no disk entry holds, and inserting or filing a document
 * together with its archive link. The ImportLookups fixture creates documents through TestLibrary,
 * then overwrites filename, version and hash by SQL, so each case controls exactly the fields a
 * lookup reads. The insert and filing tests show that a failed archive link leaves neither a new
 * row nor a changed row behind.
 */
#include "db/queries/import_queries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/test_library.h"

namespace kestrova::db {
namespace {

namespace fs = std::filesystem;
using testing::DocumentOptions;
using testing::TestLibrary;

// Serves only as a non-null trashed_at stamp that puts a document in the trash.
constexpr const char* kTrashed = "2024-01-01T00:00:00+00:00";

class ImportLookups : public ::testing::Test {
 protected:
  // A document of `archive_id` named `filename` at `version`; its hash is "hash-<id>".
  void add(const std::string& archive_id, const std::string& id, const std::string& filename,
           int version, const DocumentOptions& options = {}) {
    library.add_document(archive_id, id, options);
    // ?3 is used twice, as the hash suffix and in the WHERE clause, so a test looks documents up
    // by "hash-<id>" without hashing any file.
    execute(library.db(),
            "UPDATE documents SET filename = ?1, version = ?2, file_hash = 'hash-' || ?3 "
            "WHERE id = ?3",
            filename, version, id);
  }

  // gtest builds a new fixture for each TEST_F, so archives and documents never carry over between
  // tests.
  TestLibrary library;
};

TEST_F(ImportLookups, DuplicatesAreLiveDocumentsOfTheSameArchiveSupersededIncluded) {
  library.add_archive("a");
  library.add_archive("b");
  add("a", "current", "c.pdf", 1);
  add("a", "trashed", "t.pdf", 1, {.trashed_at = kTrashed});
  add("a", "old", "v.pdf", 1);
  add("a", "new", "v.pdf", 2, {.previous_version_id = "old"});
  add("b", "elsewhere", "e.pdf", 1);
  struct Case {
    std::string archive_id;
    std::string hash;
    std::optional<std::string> want;
  };
  // The archive scope is checked both ways: a's hash is not found from b, and b's hash is not
  // found from a. "hash-old" still finds the superseded version 1, while the trashed document's
  // hash finds nothing.
  const Case cases[] = {
      {"a", "hash-current", "current"}, {"a", "hash-old", "old"},
      {"a", "hash-trashed", {}},        {"a", "hash-elsewhere", {}},
      {"b", "hash-current", {}},        {"b", "hash-elsewhere", "elsewhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive_id + " " + c.hash);
    EXPECT_EQ(find_duplicate_in_archive(library.db(), c.archive_id, c.hash), c.want);
  }
}

TEST_F(ImportLookups, LatestVersionMatchesNamesFoldingOnlyAsciiLetters) {
  library.add_archive("a");
  library.add_archive("b");
  add("a", "r1", "Report.PDF", 1);
  add("a", "r2", "report.pdf", 2, {.previous_version_id = "r1"});
  add("a", "r3", "REPORT.pdf", 3, {.trashed_at = kTrashed, .previous_version_id = "r2"});
  add("a", "gone", "gone.pdf", 1, {.trashed_at = kTrashed});
  add("a", "ete", "Été.pdf", 1);
  add("b", "other", "other.pdf", 4);
  struct Case {
    std::string filename;
    std::optional<std::string> want_id;
    int want_version;
  };
  // "rEpOrT.pdf" finds r2 at version 2, not the trashed r3 at version 3, so a trashed version is
  // skipped even when it is newest. "Été.PDF" matches because only the ASCII letters of ".pdf"
  // differ. "ÉTÉ.pdf" does not match, because É and é are folded by no ASCII rule. "report" lacks
  // the extension, and other.pdf lives in archive b.
  const Case cases[] = {
      {"rEpOrT.pdf", "r2", 2}, {"gone.pdf", {}, 0},  {"Été.PDF", "ete", 1},
      {"ÉTÉ.pdf", {}, 0},      {"other.pdf", {}, 0}, {"report", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filename);
    const auto latest = find_latest_version(library.db(), "a", c.filename);
    // ASSERT ends the test before the fields are read, so an unexpected nullopt is never
    // dereferenced.
    ASSERT_EQ(latest.has_value(), c.want_id.has_value());
    if (!latest) continue;
    EXPECT_EQ(latest->id, *c.want_id);
    EXPECT_EQ(latest->version, c.want_version);
  }
}

TEST(BuildRelativePath, PutsTheVersionBetweenStemAndExtension) {
  struct Case {
    std::string filename;
    int64_t version;
    std::string want;
  };
  // Versions 0 and 1 leave the name unchanged. Any other version inserts ".v<version>" before the
  // last dot, or appends it when there is no extension. A single leading dot is no extension, so
  // ".env" gives ".env.v2". "..env" splits at its second dot into "..v2.env", and ".." as a whole
  // has no extension, giving "...v2".
  const Case cases[] = {
      {"report.pdf", 1, "A/report.pdf"},
      {"report.pdf", 0, "A/report.pdf"},
      {"report.pdf", 2, "A/report.v2.pdf"},
      {"report.pdf", 12, "A/report.v12.pdf"},
      {"README", 2, "A/README.v2"},
      {".env", 2, "A/.env.v2"},
      {"backup.tar.gz", 2, "A/backup.tar.v2.gz"},
      {"notes.", 2, "A/notes.v2."},
      {"..env", 2, "A/..v2.env"},
      {"..", 2, "A/...v2"},
      {"Été.PDF", 3, "A/Été.v3.PDF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filename + " v" + std::to_string(c.version));
    EXPECT_EQ(build_relative_path("A", c.filename, c.version), c.want);
  }
}

// A path is taken by a document's row, trashed or with its file gone, or by
// an entry on the disk that no row names; the first free copy number wins.
TEST_F(ImportLookups, FreePathStepsPastEveryPathARowOrAnEntryTakes) {
  library.add_archive("a");
  int documents = 0;
  // Each call adds a new trashed document, deletes its file, then points the document's row at
  // relative_path. The path is therefore held by a row, and whether a file exists there depends
  // only on on_disk.
  const auto name_by_a_trashed_document = [&](const std::string& relative_path) {
    const std::string id = "d" + std::to_string(++documents);
    fs::remove(library.file_of(library.add_document("a", id, {.trashed_at = kTrashed})));
    execute(library.db(), "UPDATE documents SET relative_path = ?1 WHERE id = ?2", relative_path,
            id);
  };
  struct Case {
    std::string name;
    std::string filename;
    int64_t version;
    std::vector<std::string> named, on_disk;
    std::string want;
  };
  // In "a later version", version 2 of memo.pdf first becomes a/memo.v2.pdf. That path is named,
  // so the copy number follows the whole versioned stem: a/memo.v2 (2).pdf. In "the second copy
  // taken too", (2) exists on disk, so the result steps on to (3).
  const Case cases[] = {
      {"free", "free.txt", 1, {}, {}, "a/free.txt"},
      {"a trashed document's file",
       "lease.txt",
       1,
       {"a/lease.txt"},
       {"a/lease.txt"},
       "a/lease (2).txt"},
      {"a path whose file is gone", "gone.txt", 1, {"a/gone.txt"}, {}, "a/gone (2).txt"},
      {"an entry that no document names", "stray.txt", 1, {}, {"a/stray.txt"}, "a/stray (2).txt"},
      {"the second copy taken too",
       "deed.pdf",
       1,
       {"a/deed.pdf"},
       {"a/deed (2).pdf"},
       "a/deed (3).pdf"},
      {"a later version", "memo.pdf", 2, {"a/memo.v2.pdf"}, {}, "a/memo.v2 (2).pdf"},
      {"a name without an extension", "README", 1, {}, {"a/README"}, "a/README (2)"},
  };
  // The cases share one archive but never reuse a filename, so what one case leaves cannot take
  // another case's path.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& path : c.named) name_by_a_trashed_document(path);
    for (const auto& path : c.on_disk) testing::write_file(library.file_of(path), "taken");
    EXPECT_EQ(free_relative_path(library.db(), library.storage_root().string(), "a", c.filename,
                                 c.version),
              c.want);
  }
}

// Builds a minimal valid row for archive_id. A test passes an archive that does not exist to make
// the archive link fail.
NewDocumentRow row_for(const std::string& archive_id) {
  NewDocumentRow row;
  row.archive_id = archive_id;
  row.filename = "a.pdf";
  row.relative_path = archive_id + "/a.pdf";
  row.file_type = "pdf";
  row.mime_type = "application/pdf";
  row.size_bytes = 3;
  row.file_hash = "h";
  row.file_date = "2023-05-01";
  return row;
}

TEST_F(ImportLookups, InsertedDocumentIsPendingLinkedAndStampedOnce) {
  library.add_archive("a");
  const Document d = insert_document_with_archive(library.db(), row_for("a"));
  EXPECT_EQ(d.ocr_status, "pending");
  EXPECT_TRUE(d.auto_tags.empty());
  EXPECT_EQ(d.extracted_fields, "{}");
  EXPECT_EQ(d.archive_ids, (std::vector<std::string>{"a"}));
  EXPECT_EQ(d.file_date, "2023-05-01");
  EXPECT_EQ(d.mime_type, "application/pdf");
  EXPECT_EQ(d.size_bytes, 3);
  // The document's uploaded_at equals the link's added_at, so one timestamp stamps both rows.
  EXPECT_EQ(d.uploaded_at, library.scalar("SELECT added_at FROM archive_documents"));
  // The id is generated by the insert, not taken from the row. Only its 36-character length is
  // checked.
  EXPECT_EQ(d.id.size(), 36u);
}

TEST_F(ImportLookups, RefusedLinkLeavesNoDocumentRow) {
  // The link to a missing archive fails, and the document insert is undone with it, so the two
  // writes succeed or fail together.
  EXPECT_THROW(insert_document_with_archive(library.db(), row_for("missing")), DbError);
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM documents"), "0");
}

TEST_F(ImportLookups, FilingAnUnfiledDocumentRecordsItsPlaceAndLinkTogether) {
  library.add_archive("a");
  library.add_document("a", "inbox");
  library.add_document("a", "v1");
  // Removing the link makes "inbox" unfiled, while its row keeps relative_path a/inbox.pdf and
  // version 1.
  library.db().exec("DELETE FROM archive_documents WHERE document_id = 'inbox'");

  EXPECT_THROW(file_document_into_archive(library.db(), "inbox", "missing", "x/y.pdf", 2, "v1"),
               DbError);
  // The concatenation "a/inbox.pdf1" proves that both relative_path and version are untouched
  // after the refused filing.
  EXPECT_EQ(library.scalar("SELECT relative_path || version FROM documents WHERE id = 'inbox'"),
            "a/inbox.pdf1");

  // A real archive succeeds: the new path, version 2 and v1 as the previous version are written,
  // and the archive link is recreated.
  file_document_into_archive(library.db(), "inbox", "a", "a/y.v2.pdf", 2, "v1");
  const Document d = get_document_by_id(library.db(), "inbox");
  EXPECT_EQ(d.relative_path, "a/y.v2.pdf");
  EXPECT_EQ(d.version, 2);
  EXPECT_EQ(d.previous_version_id, "v1");
  EXPECT_EQ(d.archive_ids, (std::vector<std::string>{"a"}));
}

}  // namespace
}  // namespace kestrova::db
