/*
 * Tests listing and restoring document versions. ThreeVersions imports three files of one name
 * into archive "a", which become versions 1 to 3 stored as lease.pdf, lease.v2.pdf and
 * lease.v3.pdf. Tests walk the previous_version_id chain, restore an older version as a new newest
 * one, and check the copied bytes, the carried-over extraction, and that open suggestions are
 * dismissed on replacement. Every refusal must leave rows and files exactly as snapshot() recorded
 * them. ThreeVersions is a plain struct, so table-driven tests can build a fresh library for each
 * case.
 */
#include "db/queries/document_versions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "db/queries/document_import.h"
#include "db/queries/document_queries.h"
#include "db/queries/reminder_queries.h"
#include "support/fat_like_drive.h"
#include "support/test_library.h"
#include "utils/paths.h"

namespace kestrova::db {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::TestLibrary;
using testing::write_file;

// Archive "a" holding three imports of "lease.pdf": versions 1, 2 and 3.
struct ThreeVersions {
  // Each import of the same name chains to the one before, so v3 names v2 and v2 names v1.
  ThreeVersions() {
    library.add_archive("a");
    v1 = import("lease.pdf", "one");
    v2 = import("lease.pdf", "two");
    v3 = import("lease.pdf", "three");
  }

  // Writes the bytes to a file outside the storage root and imports it into "a"; with no filename
  // given, the record takes the source file's name.
  std::string import(const std::string& name, const std::string& bytes) {
    const fs::path source = outside / name;
    write_file(source, bytes);
    return import_file_into_archive(library.db(),
                                    {.archive_id = "a",
                                     .source_path = source.string(),
                                     .filename = std::nullopt,
                                     .file_date = "2024-01-01"},
                                    root())
        .id;
  }

  std::string root() const { return library.storage_root().string(); }
  fs::path stored(const std::string& relative_path) const { return library.file_of(relative_path); }

  // Version numbers in the order list_document_versions gives them.
  std::vector<int32_t> versions_from(const std::string& id) {
    std::vector<int32_t> numbers;
    for (const auto& v : list_document_versions(library.db(), id)) numbers.push_back(v.version);
    return numbers;
  }

  // What a refused restore must leave as it was: the rows and the archive's files.
  std::string snapshot() {
    // The first entry sums up every documents row as id:version:path:trashed, ordered by id; one
    // name=bytes entry per file in the archive folder follows.
    std::vector<std::string> state = {library.scalar(
        "SELECT group_concat(row, ',') FROM (SELECT id || ':' || version || ':' || relative_path "
        "|| ':' || COALESCE(trashed_at, '') AS row FROM documents ORDER BY id)")};
    for (const auto& entry : fs::directory_iterator(library.storage_root() / "a"))
      state.push_back(entry.path().filename().string() + "=" + read_file(entry.path()));
    // directory_iterator order is unspecified, so the file entries are sorted while the row
    // summary stays first.
    std::sort(state.begin() + 1, state.end());
    std::string joined;
    for (const auto& part : state) joined += part + " ";
    return joined;
  }

  TestLibrary library;
  TempDir outside;
  std::string v1, v2, v3;
};

// Adds gtest's fixture base to ThreeVersions for TEST_F.
class Versions : public ::testing::Test, public ThreeVersions {};

// v2 is trashed first to show the walk still passes through trashed rows; lists run oldest first,
// and an unknown id gives an empty list rather than an error.
TEST_F(Versions, ListRunsBackFromTheGivenVersionToVersionOne) {
  execute(library.db(),
          "UPDATE documents SET trashed_at = '2024-02-01T00:00:00+00:00' WHERE id = ?1", v2);
  struct Case {
    std::string name;
    std::string from;
    std::vector<int32_t> want;
  };
  const Case cases[] = {
      {"newest", v3, {1, 2, 3}},
      {"the trashed middle one", v2, {1, 2}},
      {"first", v1, {1}},
      {"unknown id", "nope", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(versions_from(c.from), c.want);
  }
  // Index 1 is version 2; its path shows the .vN naming, and its size is the three bytes of "two".
  const auto second = list_document_versions(library.db(), v3)[1];
  EXPECT_EQ(second.id, v2);
  EXPECT_EQ(second.filename, "lease.pdf");
  EXPECT_EQ(second.relative_path, "a/lease.v2.pdf");
  EXPECT_EQ(second.size_bytes, 3);
}

// v1 now points back to v3, closing a loop; the walk still lists each version once and stops, from
// either end.
TEST_F(Versions, WalkEndsOnACycle) {
  execute(library.db(), "UPDATE documents SET previous_version_id = ?1 WHERE id = ?2", v3, v1);
  EXPECT_EQ(versions_from(v3), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(versions_from(v1), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(Versions, RestoringVersionOneCopiesItAsVersionFour) {
  const Document v1_before = get_document_by_id(library.db(), v1);

  const Document v4 = restore_document_version(library.db(), v1, root());

  EXPECT_EQ(v4.version, 4);
  EXPECT_EQ(v4.previous_version_id, v3);
  EXPECT_EQ(v4.filename, "lease.pdf");
  EXPECT_EQ(v4.relative_path, "a/lease.v4.pdf");
  EXPECT_EQ(v4.ocr_status, "pending");
  EXPECT_EQ(v4.file_hash, v1_before.file_hash);
  EXPECT_EQ(v4.file_type, "pdf");
  EXPECT_EQ(v4.mime_type, "application/pdf");
  EXPECT_EQ(v4.file_date, "2024-01-01");
  EXPECT_EQ(v4.size_bytes, 3);
  EXPECT_EQ(v4.archive_ids, std::vector<std::string>{"a"});
  EXPECT_FALSE(v4.ocr_text);
  EXPECT_EQ(read_file(stored(v4.relative_path)), "one");

  // Only v4 is listed as current, since each older version is named by a newer one.
  const std::vector<std::string> current = {v4.id};
  std::vector<std::string> listed;
  for (const auto& d : list_documents(library.db(), "a", -1, 0)) listed.push_back(d.id);
  EXPECT_EQ(listed, current);
  EXPECT_EQ(versions_from(v4.id), (std::vector<int32_t>{1, 2, 3, 4}));
  // The older files and v1's own row are left untouched by the copy.
  EXPECT_EQ(read_file(stored("a/lease.pdf")), "one");
  EXPECT_EQ(read_file(stored("a/lease.v2.pdf")), "two");
  EXPECT_EQ(read_file(stored("a/lease.v3.pdf")), "three");
  EXPECT_EQ(get_document_by_id(library.db(), v1).relative_path, v1_before.relative_path);
}

// The shares of a small office: the restored version lands under its own
// name with its bytes, and nothing hidden (".fuse_hidden…", ".part") stays.
TEST(VersionsOnNetworkShares, RestoredVersionIsRecordedUnderItsOwnName) {
  // Each share gets a fresh library, with the drive object wrapping its storage root under that
  // share's rules while the restore runs. Afterwards the folder must hold exactly the four lease
  // files, so no temporary name survives.
  for (const auto& share : testing::network_shares()) {
    SCOPED_TRACE(share.name);
    ThreeVersions three;
    testing::FatLikeDrive drive(three.library.storage_root(), share.rules);
    const Document v4 = restore_document_version(three.library.db(), three.v1, three.root());
    EXPECT_EQ(v4.relative_path, "a/lease.v4.pdf");
    EXPECT_EQ(read_file(three.stored(v4.relative_path)), "one");
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(three.library.storage_root() / "a"))
      names.insert(entry.path().filename().string());
    EXPECT_EQ(names,
              (std::set<std::string>{"lease.pdf", "lease.v2.pdf", "lease.v3.pdf", "lease.v4.pdf"}));
  }
}

// The bytes are those of the processed version: its extraction comes with
// them, indexed for keyword search and by field value, so nothing is left pending.
TEST_F(Versions, RestoringAProcessedVersionCarriesItsExtractionOver) {
  // v1 is processed before the restore: OCR text, fields with a name and an expiry date, a
  // classification and tags.
  update_document_ocr(library.db(), {.id = v1,
                                     .status = "done",
                                     .text = "tenancy of zephyrhouse",
                                     .fields = R"({"names":[{"value":"Ada Lovelace"}],)"
                                               R"("expiryDate":{"value":"2031-02-03"}})",
                                     .tokenized_text = std::nullopt,
                                     .page_offsets = "[0]"});
  update_document_classification(library.db(), v1, "lease", "A lease for the flat");
  update_document_tags(library.db(), v1, R"(["home"])");

  const Document v4 = restore_document_version(library.db(), v1, root());

  // The copy keeps status done instead of going back to pending.
  EXPECT_EQ(v4.ocr_status, "done");
  EXPECT_EQ(v4.ocr_text, "tenancy of zephyrhouse");
  EXPECT_EQ(v4.document_type, "lease");
  EXPECT_EQ(v4.summary, "A lease for the flat");
  EXPECT_EQ(v4.auto_tags, std::vector<std::string>{"home"});
  // expiry_date is taken from the expiryDate field value.
  EXPECT_EQ(v4.expiry_date, "2031-02-03");
  EXPECT_NE(v4.extracted_fields.find("Ada Lovelace"), std::string::npos);
  // The full-text index must find the OCR word under v4's id.
  EXPECT_EQ(library.scalar("SELECT group_concat(document_id) FROM documents_fts "
                           "WHERE documents_fts MATCH 'zephyrhouse' AND document_id = '" +
                           v4.id + "'"),
            v4.id);
  // The field-value index must hold one row for v4.
  EXPECT_EQ(library.scalar("SELECT count(*) FROM document_field_values WHERE document_id = '" +
                           v4.id + "'"),
            "1");
}

// A suggestion speaks of what its version said: once a newer version (an
// import of the same name, or a restore) replaces it, it is dismissed in that
// change. What the user answered stays as it was.
TEST(VersionSuggestions, ReplacedVersionTakesItsOpenSuggestionsWithIt) {
  TestLibrary library;
  TempDir outside;
  library.add_archive("a");
  const auto import = [&](const std::string& bytes) {
    write_file(outside / "passport.pdf", bytes);
    return import_file_into_archive(library.db(),
                                    {.archive_id = "a",
                                     .source_path = (outside / "passport.pdf").string(),
                                     .filename = std::nullopt,
                                     .file_date = std::nullopt},
                                    library.storage_root().string())
        .id;
  };
  const auto remind = [&](const std::string& document, const std::string& type,
                          const std::string& due, bool suggested) {
    return upsert_reminder(library.db(), {.archive_id = "a",
                                          .document_id = document,
                                          .type = type,
                                          .title = "Expiry - passport.pdf",
                                          .due_date = due,
                                          .notes = std::nullopt,
                                          .suggested = suggested});
  };
  const auto state_of = [&](const std::string& id) {
    return library.scalar(
        "SELECT status || ' ' || is_suggested || ' ' || is_rejected || ' ' || "
        "COALESCE(dismiss_reason, '-') FROM reminders WHERE id = '" +
        id + "'");
  };
  // A suggestion dismissed on replacement is neither suggested nor rejected and carries
  // kReplacedVersionReason.
  const std::string replaced = "dismissed 0 0 " + std::string(kReplacedVersionReason);

  const std::string v1 = import("2026");
  const std::string v1_suggestion = remind(v1, "expiry", "2026-03-15", true);
  const std::string v1_accepted = remind(v1, "follow_up", "2026-01-10", true);
  // Accepting turns the suggestion into an ordinary reminder, so replacement leaves it open.
  accept_reminder(library.db(), v1_accepted);

  // Importing the same name again makes v2 and dismisses v1's still-open suggestion.
  const std::string v2 = import("2036");
  EXPECT_EQ(state_of(v1_suggestion), replaced);
  EXPECT_EQ(state_of(v1_accepted), "open 0 0 -");

  const std::string v2_suggestion = remind(v2, "expiry", "2036-03-15", true);
  const std::string v2_rejected = remind(v2, "follow_up", "2036-01-10", true);
  // A rejected suggestion counts as answered and keeps its state when v2 is replaced.
  reject_reminder(library.db(), v2_rejected);
  // Restoring v1 creates v3 after v2, which replaces v2 and so dismisses v2's open suggestion.
  const Document v3 = restore_document_version(library.db(), v1, library.storage_root().string());
  EXPECT_EQ(v3.previous_version_id, v2);
  EXPECT_EQ(state_of(v2_suggestion), replaced);
  EXPECT_EQ(state_of(v2_rejected), "open 0 1 -");

  // The restored version is a new document: its own date can be suggested.
  const std::string v3_suggestion = remind(v3.id, "expiry", "2026-03-15", true);
  // Only the accepted reminder and v3's new suggestion are visible; the dismissed and rejected
  // ones are not. No order is promised, so both lists are sorted.
  std::vector<std::string> visible;
  for (const auto& r : list_visible_reminders(library.db())) visible.push_back(r.id);
  std::sort(visible.begin(), visible.end());
  std::vector<std::string> want = {v1_accepted, v3_suggestion};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(visible, want);
}

// The trashed v3 keeps its file for a restore: the new v3 goes beside it.
TEST_F(Versions, RestoringBesideATrashedNewestKeepsItsFile) {
  // Any non-null trashed_at marks v3 trashed. The restore then takes number 3 again after v2, and
  // because lease.v3.pdf still exists the new file gets " (2)" before its extension.
  execute(library.db(), "UPDATE documents SET trashed_at = 'x' WHERE id = ?1", v3);
  const Document restored = restore_document_version(library.db(), v1, root());
  EXPECT_EQ(restored.version, 3);
  EXPECT_EQ(restored.previous_version_id, v2);
  EXPECT_EQ(restored.relative_path, "a/lease.v3 (2).pdf");
  EXPECT_EQ(read_file(stored("a/lease.v3 (2).pdf")), "one");
  EXPECT_EQ(read_file(stored("a/lease.v3.pdf")), "three");
}

// Restoring the current newest returns that document itself; an equal snapshot shows no row or
// file was added.
TEST_F(Versions, RestoringTheNewestAnswersItUnchangedAndCopiesNothing) {
  const std::string before = snapshot();
  const Document same = restore_document_version(library.db(), v3, root());
  EXPECT_EQ(same.id, v3);
  EXPECT_EQ(same.version, 3);
  EXPECT_EQ(snapshot(), before);
}

// Each case builds its own library, arranges one fault and snapshots after arranging. It then
// expects an Error with the exact message, and the snapshot must be unchanged.
TEST(VersionRestore, RefusalsChangeNothing) {
  // `arrange` prepares a fresh library and answers the id to restore.
  struct Case {
    std::string name;
    std::function<std::string(ThreeVersions&)> arrange;
    std::function<std::string(const ThreeVersions&)> want;
  };
  const Case cases[] = {
      {"source file missing",
       [](ThreeVersions& t) {
         fs::remove(t.stored("a/lease.pdf"));
         return t.v1;
       },
       [](const ThreeVersions& t) {
         // The message carries the full joined path of the missing file.
         return "Source file not found: " + join_storage_path(t.root(), "a/lease.pdf").string();
       }},
      {"stored path climbs out",
       [](ThreeVersions& t) {
         execute(t.library.db(),
                 "UPDATE documents SET relative_path = '../lease.pdf' WHERE id = ?1", t.v1);
         // A real file is written where the climbing path would lead, so the refusal comes from
         // the path check and not from a missing file.
         write_file(t.library.data_dir() / "lease.pdf", "outside");
         return t.v1;
       },
       [](const ThreeVersions&) {
         return std::string("Refusing a path outside the storage root: ../lease.pdf");
       }},
      {"stored path is absolute",
       [](ThreeVersions& t) {
         execute(t.library.db(), "UPDATE documents SET relative_path = ?1 WHERE id = ?2",
                 (t.outside / "lease.pdf").string(), t.v1);
         return t.v1;
       },
       [](const ThreeVersions& t) {
         return "Refusing a path outside the storage root: " + (t.outside / "lease.pdf").string();
       }},
      {"archive id climbs out",
       [](ThreeVersions& t) {
         // An archive id of ".." would place the new file outside the storage root.
         t.library.add_archive("..");
         execute(t.library.db(), "UPDATE archive_documents SET archive_id = '..'");
         return t.v1;
       },
       [](const ThreeVersions&) { return std::string("Invalid archive id"); }},
      {"the only version of its name is trashed",
       [](ThreeVersions& t) {
         // solo's only version is trashed, so there is no current version for the restore to
         // follow.
         const std::string solo = t.import("solo.pdf", "solo");
         execute(t.library.db(), "UPDATE documents SET trashed_at = 'x' WHERE id = ?1", solo);
         return solo;
       },
       [](const ThreeVersions&) {
         return std::string("No current version found for this document");
       }},
      {"version in no archive",
       [](ThreeVersions& t) {
         // Without an archive link, the read of the version's archive finds no row.
         execute(t.library.db(), "DELETE FROM archive_documents WHERE document_id = ?1", t.v1);
         return t.v1;
       },
       [](const ThreeVersions&) { return std::string("Query returned no rows"); }},
      {"unknown id", [](ThreeVersions&) { return std::string("nope"); },
       [](const ThreeVersions&) { return std::string("Query returned no rows"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ThreeVersions t;
    const std::string id = c.arrange(t);
    const std::string before = t.snapshot();
    try {
      restore_document_version(t.library.db(), id, t.root());
      ADD_FAILURE() << "restored";
    } catch (const Error& e) {
      // The wanted message is built from t after arranging, since some messages hold the paths of
      // this case's own folders.
      EXPECT_EQ(e.what(), c.want(t));
    }
    EXPECT_EQ(t.snapshot(), before);
  }
}

// A temporary trigger aborts every insert into documents. The restore must rethrow the trigger's
// message as DbError and delete the file it had already copied.
TEST_F(Versions, CopyIsRemovedWhenTheRowsCannotBeInserted) {
  library.db().exec(
      "CREATE TEMP TRIGGER refuse_documents BEFORE INSERT ON main.documents "
      "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  const std::string before = snapshot();
  try {
    restore_document_version(library.db(), v1, root());
    ADD_FAILURE() << "restored";
  } catch (const DbError& e) {
    EXPECT_STREQ(e.what(), "refused by test");
  }
  EXPECT_FALSE(fs::exists(stored("a/lease.v4.pdf")));
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Versions, UnusableStorageRootIsRefusedBeforeAnything) {
  struct Case {
    std::string root;
    std::string want;
  };
  const Case cases[] = {
      {"", "Storage root is not set; refusing to restore a version"},
      {"storage", "Storage root is not an absolute path; refusing to restore a version"},
  };
  // Runs with the working folder in the data directory, where a relative root could resolve to an
  // existing folder; it must still be refused.
  const testing::WorkingFolder in(library.data_dir());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root);
    const std::string before = snapshot();
    try {
      // An empty or relative root throws StorageRootRefused before any row or file changes.
      restore_document_version(library.db(), v1, c.root);
      ADD_FAILURE() << "restored";
    } catch (const StorageRootRefused& e) {
      EXPECT_EQ(e.what(), c.want);
    }
    EXPECT_EQ(snapshot(), before);
  }
}

}  // namespace
}  // namespace kestrova::db
