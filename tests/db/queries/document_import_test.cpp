/*
 * Exercises import_file_into_archive: copying a source file into the archive's folder under the
 * storage root, recording a document row, turning a same-named import into the next version,
 * refusing duplicates by hash, and what is left behind after refusals and failures. The Import
 * fixture builds on LibraryWithSources, which supplies the archive "a", root(), source(),
 * entries() and an outside folder. EntryAppearsAtDuplicateLookup hooks SQLite's statement trace to
 * create a competing entry while the duplicate query runs, and FatLikeDrive applies drive rules to
 * the storage root for its scope. Refusals are compared as exception text through refusal, and
 * entries() confirms what stays on disk.
 */
#include "db/queries/document_import.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "db/queries/reminder_queries.h"
#include "db/queries/trash_queries.h"
#include "support/fat_like_drive.h"
#include "support/folder_entries.h"
#include "support/library_with_sources.h"
#include "utils/file_hash.h"

namespace kestrova::db {
namespace {

namespace fs = std::filesystem;
using testing::entries_under;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Runs `make_entry` when the duplicate lookup starts: after the bytes were
// copied, just before the copy is put in place.
class EntryAppearsAtDuplicateLookup {
 public:
  EntryAppearsAtDuplicateLookup(Db& db, std::function<void()> make_entry)
      : db_(db), make_entry_(std::move(make_entry)) {
    // SQLITE_TRACE_STMT calls on_statement as each statement starts, with this object as the
    // context pointer.
    sqlite3_trace_v2(db_.handle(), SQLITE_TRACE_STMT, &on_statement, this);
  }
  // A zero mask removes the callback, so statements after the guarded scope no longer run
  // make_entry.
  ~EntryAppearsAtDuplicateLookup() { sqlite3_trace_v2(db_.handle(), 0, nullptr, nullptr); }

 private:
  // For SQLITE_TRACE_STMT the last argument is the statement's unexpanded SQL text. Matching on
  // the duplicate lookup's condition runs make_entry each time that statement starts, and SQLite
  // ignores the trace callback's return value.
  static int on_statement(unsigned, void* self, void*, void* sql) {
    if (std::string_view(static_cast<const char*>(sql)).find("d.file_hash = ?2") !=
        std::string_view::npos) {
      static_cast<EntryAppearsAtDuplicateLookup*>(self)->make_entry_();
    }
    return 0;
  }

  // A reference, so the Db must outlive the guard; the tests scope the guard inside a block around
  // one call.
  Db& db_;
  std::function<void()> make_entry_;
};

// Sets the file-creation mask for its lifetime.
class ScopedUmask {
 public:
  // umask returns the previous mask, which the destructor puts back so other tests keep the
  // process default.
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

class Import : public testing::LibraryWithSources {
 protected:
  Document import(const std::string& source_path, std::optional<std::string> filename = {},
                  const std::string& archive_id = "a") {
    // The archive defaults to "a" and the last request member stays empty; the first test passes a
    // date there and reads it back as file_date.
    return import_file_into_archive(library.db(),
                                    {archive_id, source_path, std::move(filename), {}}, root());
  }

  // The text of the refusal, or "" when the import went through.
  // No document, no staging record, and nothing in the archive's folder.
  void expect_nothing_imported() {
    // The fixture's archive folder "a" is the only entry expected in the storage root.
    EXPECT_EQ(document_count(), "0");
    EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM import_staging"), "0");
    EXPECT_EQ(entries(), (std::set<std::string>{"a"}));
  }

  std::string refusal(const ImportRequest& request, const std::string& storage_root) {
    try {
      // Any Error is turned into its message, so file-system and database refusals compare the
      // same way.
      import_file_into_archive(library.db(), request, storage_root);
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }

  // scalar returns text, so counts are compared as strings such as "0".
  std::string document_count() const { return library.scalar("SELECT COUNT(*) FROM documents"); }

  // "status is_suggested dismiss_reason" of the reminder.
  std::string reminder_state(const std::string& id) const {
    // For example "open 1 -" is an open, suggested reminder with no dismiss reason.
    return library.scalar(
        "SELECT status || ' ' || is_suggested || ' ' || COALESCE(dismiss_reason, '-') "
        "FROM reminders WHERE id = '" +
        id + "'");
  }
};

TEST_F(Import, CopiesTheFileAndRecordsItWithTheHashOfTheStoredBytes) {
  const auto path = source("Report.PDF", "report bytes");
  // With mask 027 the stored file is expected at 0640, which is 0666 with the 027 bits cleared.
  const ScopedUmask mask(027);
  const Document d =
      import_file_into_archive(library.db(), {"a", path, std::nullopt, "2023-04-05"}, root());

  const auto stored = library.file_of("a/Report.PDF");
  EXPECT_EQ(read_file(stored), "report bytes");
  EXPECT_EQ(read_file(path), "report bytes");
  // The hash is taken of the stored copy, not of the source path.
  EXPECT_EQ(d.file_hash, hash_file_sha256(stored));
  EXPECT_EQ(d.filename, "Report.PDF");
  EXPECT_EQ(d.relative_path, "a/Report.PDF");
  // The upper-case ".PDF" still maps to type pdf and application/pdf.
  EXPECT_EQ(d.file_type, "pdf");
  EXPECT_EQ(d.mime_type, "application/pdf");
  // "report bytes" is 12 bytes.
  EXPECT_EQ(d.size_bytes, 12);
  EXPECT_EQ(d.version, 1);
  EXPECT_EQ(d.previous_version_id, std::nullopt);
  EXPECT_EQ(d.file_date, "2023-04-05");
  EXPECT_EQ(d.ocr_status, "pending");
  EXPECT_EQ(d.archive_ids, (std::vector<std::string>{"a"}));
  EXPECT_EQ(d.uploaded_at, library.scalar("SELECT added_at FROM archive_documents"));
  // No full-text row exists yet while OCR is still pending.
  EXPECT_FALSE(library.has_fts_row(d.id));
  EXPECT_EQ(fs::status(stored).permissions(), fs::perms(0640));
  EXPECT_EQ(entries(), (std::set<std::string>{"a", "a/Report.PDF"}));
}

TEST_F(Import, GivenFileNameNamesTheDocumentWhileTheBytesComeFromTheSource) {
  // The given name sets the stored name, type and MIME type; only the bytes come from
  // scan-0001.bin.
  const Document d = import(source("scan-0001.bin", "scanned"), "Passport.jpeg");
  EXPECT_EQ(d.relative_path, "a/Passport.jpeg");
  EXPECT_EQ(d.file_type, "image");
  EXPECT_EQ(d.mime_type, "image/jpeg");
  EXPECT_EQ(read_file(library.file_of("a/Passport.jpeg")), "scanned");
}

TEST_F(Import, SameNameInAnyAsciiCaseBecomesTheNextVersion) {
  const Document first = import(source("Report.PDF", "one"));
  // "report.pdf" matches "Report.PDF" ignoring ASCII case, so it becomes version 2, stored as
  // report.v2.pdf in the new import's spelling.
  const Document second = import(source("report.pdf", "two"));
  EXPECT_EQ(second.version, 2);
  EXPECT_EQ(second.previous_version_id, first.id);
  EXPECT_EQ(second.relative_path, "a/report.v2.pdf");
  EXPECT_EQ(read_file(library.file_of("a/report.v2.pdf")), "two");

  const Document ete = import(source("Été.pdf", "three"));
  // É and é differ outside ASCII and are not folded, so ÉTÉ.pdf is a separate version-1 document.
  const Document other_case = import(source("ÉTÉ.pdf", "four"));
  EXPECT_EQ(other_case.version, 1);
  EXPECT_EQ(other_case.relative_path, "a/ÉTÉ.pdf");
  EXPECT_EQ(ete.relative_path, "a/Été.pdf");
}

TEST_F(Import, LaterVersionsOfANameThatFillsAFolderEntryShortenTheStem) {
  struct Case {
    std::string name;
    std::string filename;
    std::string want_second;  // the stored name of version 2
  };
  // A folder entry holds at most 255 bytes. Case one: 247 + ".v2.pdf" (7) = 254 fits. Case two:
  // 251-byte stem + 7 = 258, so the stem is cut to 248 giving 255. Case three: the stem is 1 + 83
  // × 3 = 250 bytes, 257 with the suffix; cutting to 248 would split a character, so a whole one
  // goes: 1 + 82 × 3 = 247, total 254.
  const std::string full_stem(251, 'r');  // with ".pdf": 255 bytes
  std::string cjk_stem = "x";             // then 83 characters of 3 bytes: 250 bytes
  for (int i = 0; i < 83; ++i) cjk_stem += "文";
  const Case cases[] = {
      {"one byte to spare", std::string(247, 'n') + ".pdf", std::string(247, 'n') + ".v2.pdf"},
      {"whole entry", full_stem + ".pdf", std::string(248, 'r') + ".v2.pdf"},
      {"no character is cut", cjk_stem + ".pdf", cjk_stem.substr(0, 1 + 82 * 3) + ".v2.pdf"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Sources get distinct names per case so each case's files differ; the given filename decides
    // the stored name.
    const Document first =
        import(source("first" + std::to_string(++n), "one " + c.name), c.filename);
    const Document second =
        import(source("second" + std::to_string(n), "two " + c.name), c.filename);
    EXPECT_EQ(second.version, 2);
    EXPECT_EQ(second.previous_version_id, first.id);
    EXPECT_EQ(second.filename, c.filename);
    EXPECT_EQ(second.relative_path, "a/" + c.want_second);
    EXPECT_LE(c.want_second.size(), 255u);
    EXPECT_EQ(read_file(library.file_of(second.relative_path)), "two " + c.name);
    EXPECT_EQ(read_file(library.file_of(first.relative_path)), "one " + c.name);
  }
}

TEST_F(Import, SameBytesTwiceInOneArchiveIsADuplicateAndLeavesNothing) {
  const Document first = import(source("a.pdf", "same"));
  const auto before = entries();
  // Same bytes under another name and under the same name both answer "duplicate:" with the first
  // document's id, and the folder is unchanged.
  EXPECT_EQ(refusal({"a", source("b.pdf", "same"), {}, {}}, root()), "duplicate:" + first.id);
  EXPECT_EQ(refusal({"a", source("a.pdf", "same"), {}, {}}, root()), "duplicate:" + first.id);
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(document_count(), "1");

  library.add_archive("b");
  // The duplicate check is per archive: the same bytes import into archive "b" with the same hash.
  const Document elsewhere = import(source("a.pdf", "same"), std::nullopt, "b");
  EXPECT_EQ(elsewhere.file_hash, first.file_hash);
}

TEST_F(Import, SupersededVersionsCountAsDuplicatesAndTrashedDocumentsDoNot) {
  const Document v1 = import(source("x.pdf", "first"));
  import(source("x.pdf", "second"));
  // v1 is superseded by v2 yet its bytes still count as a duplicate.
  EXPECT_EQ(refusal({"a", source("y.pdf", "first"), {}, {}}, root()), "duplicate:" + v1.id);

  const Document gone = import(source("t.pdf", "trashed bytes"));
  execute(library.db(),
          "UPDATE documents SET trashed_at = '2024-01-01T00:00:00+00:00' WHERE id = ?1", gone.id);
  // The trashed document's bytes import again as a new document.
  EXPECT_EQ(import(source("u.pdf", "trashed bytes")).file_hash, gone.file_hash);
}

TEST_F(Import, DuplicateIsAnsweredBeforeTheDestinationIsRefused) {
  const Document trashed = import(source("a.pdf", "old"));
  execute(library.db(), "UPDATE documents SET trashed_at = '2024-01-01T00:00:00+00:00'");
  const Document live = import(source("b.pdf", "same"));
  const auto before = entries();

  // The trashed document's file still occupies a/a.pdf, yet the answer is the duplicate of the
  // live document, not a refusal of the destination.
  EXPECT_EQ(refusal({"a", source("a.pdf", "same"), {}, {}}, root()), "duplicate:" + live.id);
  EXPECT_EQ(entries(), before);
  // The trashed document's file and row are untouched by the refused import.
  EXPECT_EQ(read_file(library.file_of("a/a.pdf")), "old");
  EXPECT_TRUE(library.has_document(trashed.id));
}

// A document in the trash keeps its file for a restore; a new file of its
// name is version 1 again (the trash holds no version of a live name) and
// lands beside it.
TEST_F(Import, ANameInTheTrashTakesTheNewFileBesideItAndBothLiveOnceRestored) {
  const Document old = import(source("lease.txt", "old terms"));
  trash_document(library.db(), old.id);

  const Document corrected = import(source("lease.txt", "corrected terms"));
  EXPECT_EQ(corrected.filename, "lease.txt");
  // The trashed document keeps a/lease.txt, so the new file is placed as "lease (2).txt" while its
  // filename stays "lease.txt".
  EXPECT_EQ(corrected.relative_path, "a/lease (2).txt");
  EXPECT_EQ(corrected.version, 1);
  EXPECT_EQ(corrected.previous_version_id, std::nullopt);
  EXPECT_EQ(read_file(library.file_of("a/lease.txt")), "old terms");
  EXPECT_EQ(read_file(library.file_of("a/lease (2).txt")), "corrected terms");

  restore_document(library.db(), old.id);
  EXPECT_EQ(library.scalar("SELECT count(*) FROM documents WHERE trashed_at IS NULL"), "2");
  for (const Document& d : {old, corrected}) {
    const Document now = get_document_by_id(library.db(), d.id);
    EXPECT_EQ(now.relative_path, d.relative_path);
    EXPECT_EQ(now.file_hash, hash_file_sha256(library.file_of(d.relative_path)));
  }
  EXPECT_EQ(entries(), (std::set<std::string>{"a", "a/lease.txt", "a/lease (2).txt"}));
  // Once both are live, the next import of the name becomes a version 2 named after the plain
  // name.
  EXPECT_EQ(import(source("lease.txt", "third terms")).relative_path, "a/lease.v2.txt");
}

TEST_F(Import, DestinationAppearingAfterTheCopyIsNeverOverwritten) {
  const auto destination = library.file_of("a/x.pdf");
  struct Case {
    std::string name;
    std::function<void()> make_entry;
    bool is_link;
  };
  // A plain file and a dangling link whose target lies outside the library are each created while
  // the import is under way.
  const Case cases[] = {
      {"file", [&] { std::ofstream(destination) << "theirs"; }, false},
      {"dangling link", [&] { fs::create_symlink(outside / "nowhere.pdf", destination); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The guard is scoped to this block, so only the refused import meets the competing entry.
      const EntryAppearsAtDuplicateLookup race(library.db(), c.make_entry);
      EXPECT_EQ(refusal({"a", source("x.pdf", "ours"), {}, {}}, root()),
                "Destination file already exists; refusing to overwrite: " + destination.string());
    }
    EXPECT_EQ(entries(), (std::set<std::string>{"a", "a/x.pdf"}));
    EXPECT_EQ(fs::is_symlink(destination), c.is_link);
    if (!c.is_link) {
      EXPECT_EQ(read_file(destination), "theirs");
    }
    // The link's target is never created, so the import did not write through the link.
    EXPECT_FALSE(fs::exists(outside / "nowhere.pdf"));
    EXPECT_EQ(document_count(), "0");
    // The entry is removed so the next case starts from an empty archive folder.
    fs::remove(destination);
  }
}

// The storage root on a drive with neither links nor renames that refuse to
// replace (exFAT through FUSE, a network share): the copy is placed by an
// exclusive create, which never replaces an entry either.
TEST_F(Import, DriveWithoutLinksOrNoReplaceRenamesTakesTheFileAndReplacesNothing) {
  // Empty rules give a drive with none of the special behaviours, and placement must still work.
  testing::FatLikeDrive drive(library.storage_root(), {});
  const Document d = import(source("Report.pdf", "report bytes"));
  EXPECT_EQ(d.relative_path, "a/Report.pdf");
  EXPECT_EQ(read_file(library.file_of("a/Report.pdf")), "report bytes");
  EXPECT_EQ(d.file_hash, hash_file_sha256(library.file_of("a/Report.pdf")));

  const auto taken = library.file_of("a/Late.pdf");
  {
    // Here the competing file is written during the duplicate lookup; the refusal must leave
    // "theirs" in place.
    EntryAppearsAtDuplicateLookup appears(library.db(), [&] { write_file(taken, "theirs"); });
    EXPECT_EQ(refusal({"a", source("Late.pdf", "ours"), {}, {}}, root()),
              "Destination file already exists; refusing to overwrite: " + taken.string());
  }
  EXPECT_EQ(read_file(taken), "theirs");
  // The first document stays, and only the refused one is missing.
  EXPECT_EQ(document_count(), "1");
  EXPECT_EQ(entries(), (std::set<std::string>{"a", "a/Report.pdf", "a/Late.pdf"}));
}

// A FAT drive stores "minutes." as "minutes": the document's row names the
// file the drive kept, so a backup lists it under the name the row holds.
TEST_F(Import, NameTheDriveChangesIsRecordedAsTheDriveKeptIt) {
  testing::FatLikeDrive drive(library.storage_root(),
                              testing::DriveRules().dropping_trailing_dots());
  const Document d = import(source("minutes.", "minutes bytes"));
  EXPECT_EQ(d.filename, "minutes.");
  // The filename keeps the trailing dot while relative_path records the name the drive kept.
  EXPECT_EQ(d.relative_path, "a/minutes");
  EXPECT_EQ(library.scalar("SELECT relative_path FROM documents"), "a/minutes");
  EXPECT_EQ(read_file(library.file_of("a/minutes")), "minutes bytes");

  const Document next = import(source("minutes.", "second minutes"));
  EXPECT_EQ(next.version, 2);
  // The next version is named from the kept name, which has no extension, so ".v2" is appended at
  // the end.
  EXPECT_EQ(next.relative_path, "a/minutes.v2");
  EXPECT_EQ(read_file(library.file_of("a/minutes.v2")), "second minutes");
  EXPECT_EQ(entries(), (std::set<std::string>{"a", "a/minutes", "a/minutes.v2"}));
}

// The refusal of a file named `name` that the drive cannot hold.
std::string name_refused(const std::string& name) {
  // Builds the exact refusal text for a name the drive cannot hold.
  return "The drive of the storage location cannot hold the file name \"" + name +
         "\". Rename the file, then import it again.";
}

TEST_F(Import, NameTheDriveCannotHoldIsRefusedNamingItWithNothingLeft) {
  // The drive refuses ':' and '?', and both names must be refused by this message, not by a
  // generic error.
  testing::FatLikeDrive drive(library.storage_root(), testing::DriveRules().refusing(":?"));
  for (const std::string name : {"a:b.pdf", "what?.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(refusal({"a", source(name, name), {}, {}}, root()), name_refused(name));
  }
  expect_nothing_imported();
}

// The shares of a small office: every import lands under its own name with
// its bytes, the next of the same name as its next version, and nothing
// hidden (".fuse_hidden…", ".part") stays beside them.
TEST_F(Import, NetworkSharesRecordEveryImportUnderItsOwnName) {
  std::set<std::string> want = {"a"};
  int share_number = 0;
  // All shares write into the same archive folder, so want accumulates entries across iterations.
  for (const auto& share : testing::network_shares()) {
    SCOPED_TRACE(share.name);
    const std::string n = std::to_string(++share_number);
    testing::FatLikeDrive drive(library.storage_root(), share.rules);
    const Document first = import(source("scan_" + n + ".png", "first " + share.name));
    const Document second = import(source("scan_" + n + ".png", "second " + share.name));
    // A name a drive may change is looked for in its folder's listing.
    const Document accented = import(source("Été " + n + ".pdf", "accented " + share.name));
    EXPECT_EQ(first.relative_path, "a/scan_" + n + ".png");
    EXPECT_EQ(second.relative_path, "a/scan_" + n + ".v2.png");
    EXPECT_EQ(accented.relative_path, "a/Été " + n + ".pdf");
    EXPECT_EQ(read_file(library.file_of(first.relative_path)), "first " + share.name);
    EXPECT_EQ(read_file(library.file_of(second.relative_path)), "second " + share.name);
    EXPECT_EQ(read_file(library.file_of(accented.relative_path)), "accented " + share.name);
    for (const auto* d : {&first, &second, &accented}) want.insert(d->relative_path);
    EXPECT_EQ(entries(), want);
  }
  // No staging record remains after any share's imports.
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM import_staging"), "0");
}

// Samba shows a name Windows cannot hold only mangled ("FACTUR~1"), and the
// name given then finds nothing: refused by name, again on a retry, and no
// mangled copy stays, whether the copy was renamed or copied into place.
TEST_F(Import, NameASambaShareKeepsOnlyMangledIsRefusedNamingItWithNothingLeft) {
  // Both rule sets mangle Windows names; the second also offers no-replace renames, covering a
  // copy that is renamed into place and one copied into place.
  for (const auto& rules :
       {testing::DriveRules().mangling_windows_names(),
        testing::DriveRules().with_no_replace_renames().mangling_windows_names()}) {
    testing::FatLikeDrive drive(library.storage_root(), rules);
    for (const std::string name : {"Facture.", "con.txt", "aux", "memo "}) {
      SCOPED_TRACE(name);
      // The second attempt must get the same refusal, so the first left no entry under a mangled
      // name that could trip it.
      for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(refusal({"a", source(name, name), {}, {}}, root()), name_refused(name));
      }
    }
  }
  expect_nothing_imported();
}

// The link to the share is cut just after the copy got its final name: the
// import answers the drive's error and leaves nothing under that name, at
// once when the drive answers again by then, else before the next import.
TEST_F(Import, ImportCutOffAfterNamingItsFileLeavesNothingUnderAFinalName) {
  struct Case {
    std::string name;
    testing::DriveRules rules;
    std::string_view naming_call;  // the call that gives the copy its final name
    bool outage;                   // every later call fails until the link is back; else one
  };
  const Case cases[] = {
      {"renamed into place, one answer lost", testing::DriveRules().with_no_replace_renames(),
       "rename_noreplace", false},
      {"renamed into place, link down", testing::DriveRules().with_no_replace_renames(),
       "rename_noreplace", true},
      {"copied into place, one answer lost", {}, "open_below", false},
      {"copied into place, link down", {}, "open_below", true},
  };
  std::set<std::string> want = {"a"};
  int case_number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "scan_04" + std::to_string(++case_number) + ".png";
    const auto scan = source(name, "scan bytes of " + c.name);
    enum class Link { kUp, kNamed, kDown, kBack } link = Link::kUp;
    // The cut-off fires after the naming call: while kUp it watches for naming_call and moves to
    // kNamed; the next call fails and moves to kDown (outage, every later call fails) or kBack
    // (one failure).
    testing::FatLikeDrive drive(library.storage_root(),
                                c.rules.cut_off_when([&](std::string_view call) {
                                  if (link == Link::kDown) return true;
                                  if (link == Link::kNamed) {
                                    link = c.outage ? Link::kDown : Link::kBack;
                                    return true;
                                  }
                                  if (link == Link::kUp && call == c.naming_call)
                                    link = Link::kNamed;
                                  return false;
                                }));
    // The drive error surfaces as the system message for EIO, code 5.
    EXPECT_EQ(refusal({"a", scan, {}, {}}, root()), "Input/output error (os error 5)");
    // The link is up again before the retry, which must succeed under the same final name, showing
    // the failed attempt left nothing there.
    link = Link::kBack;
    const Document d = import(scan);
    EXPECT_EQ(d.relative_path, "a/" + name);
    EXPECT_EQ(read_file(library.file_of(d.relative_path)), "scan bytes of " + c.name);
    want.insert(d.relative_path);
    EXPECT_EQ(entries(), want);
    EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM import_staging"), "0");
  }
  // Exactly one document per case was recorded, all by the retries.
  EXPECT_EQ(document_count(), std::to_string(case_number));
}

TEST_F(Import, FoldersAreMadeOnlyForAFileThatStays) {
  const Document first = import(source("x.pdf", "bytes"));
  TempDir elsewhere;
  const auto new_root = elsewhere / "library";
  fs::create_directory(new_root);

  // Both refusals happen against a new, empty root: a duplicate and a missing source.
  EXPECT_EQ(refusal({"a", source("x.pdf", "bytes"), {}, {}}, new_root.string()),
            "duplicate:" + first.id);
  EXPECT_EQ(refusal({"a", (outside / "missing.pdf").string(), {}, {}}, new_root.string()),
            "No such file or directory (os error 2)");
  // Neither refusal created the archive folder under the new root.
  EXPECT_TRUE(fs::is_empty(new_root));

  import_file_into_archive(library.db(), {"a", source("y.pdf", "other"), {}, {}},
                           new_root.string());
  // A successful import creates the archive folder and then the file under it.
  EXPECT_EQ(entries_under(elsewhere.path()),
            (std::set<std::string>{"library", "library/a", "library/a/y.pdf"}));
}

TEST_F(Import, NamesThatAreNotOnePathComponentAreRefusedBeforeAnyFileWork) {
  fs::create_directories(outside / "dir");
  const auto bytes = source("bytes.pdf", "bytes");
  struct Case {
    std::string name;
    std::optional<std::string> filename;
    std::string source_path;
  };
  const Case cases[] = {
      {"climbs out", "../x.pdf", bytes},
      {"sub-folder", "b/x.pdf", bytes},
      {"parent", "..", bytes},
      {"current", ".", bytes},
      {"NUL", std::string("x\0.pdf", 6), bytes},
      {"empty", "", bytes},
      {"source ending in ..", std::nullopt, (outside / "dir" / "..").string()},
      {"source is the root", std::nullopt, "/"},
  };
  const auto before = entries();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal({"a", c.source_path, c.filename, {}}, root()).rfind("Invalid file name", 0),
              0u);
  }
  EXPECT_EQ(entries(), before);
  // The climbing name created nothing beside the storage root.
  EXPECT_FALSE(fs::exists(library.storage_root().parent_path() / "x.pdf"));
  EXPECT_EQ(document_count(), "0");
}

TEST_F(Import, NamesThatAreLegalOnTheDiskAreKeptAsTheyStand) {
  // Without a FatLikeDrive these names are legal on the test's disk and are stored unchanged.
  for (const std::string name : {"we\\ird.pdf", "a:b.pdf", "-x.pdf"}) {
    SCOPED_TRACE(name);
    const Document d = import(source(name, "bytes of " + name));
    EXPECT_EQ(d.filename, name);
    EXPECT_EQ(read_file(library.file_of("a/" + name)), "bytes of " + name);
  }
}

TEST_F(Import, UnknownArchiveOrUnusableRootIsRefusedWithNothingWritten) {
  const auto path = source("x.pdf", "bytes");
  struct Case {
    std::string name;
    std::string archive_id;
    std::string storage_root;
    std::string want;
  };
  const Case cases[] = {
      {"unknown archive", "nope", root(), "Archive not found: nope"},
      {"archive id that climbs", "../a", root(), "Invalid archive id"},
      {"empty root", "a", "", "Storage root is not set; refusing to import"},
      {"relative root", "a", "library", "Storage root is not an absolute path; refusing to import"},
      {"dot root", "a", ".", "Storage root is not an absolute path; refusing to import"},
  };
  const auto before = entries();
  const auto outside_before = entries_under(outside.path());
  // The working folder is set to outside, so a relative root such as "library" would resolve
  // there; outside is checked unchanged afterwards.
  const testing::WorkingFolder in(outside.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal({c.archive_id, path, {}, {}}, c.storage_root), c.want);
  }
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(entries_under(outside.path()), outside_before);
  EXPECT_EQ(document_count(), "0");
}

TEST_F(Import, AbsentRootIsRefusedWithTheSentenceAndNeverMadeAgain) {
  const auto path = source("x.pdf", "bytes");
  const fs::path away = outside / "unplugged";
  // Moving the root away stands in for an unplugged drive.
  fs::rename(root(), away);
  EXPECT_EQ(refusal({"a", path, {}, {}}, root()),
            "The storage folder " + root() + " is not available: is its drive connected?");
  // The root is not created again by the refused import.
  EXPECT_FALSE(fs::exists(root()));
  EXPECT_EQ(document_count(), "0");
  // The archive folder moved with the root, intact.
  EXPECT_EQ(entries_under(away), (std::set<std::string>{"a"}));
}

TEST_F(Import, ArchiveFolderThatLinksOutOfTheRootTakesNoFile) {
  const fs::path elsewhere = outside / "elsewhere";
  fs::create_directories(elsewhere);
  fs::remove(library.file_of("a"));
  // The archive folder is replaced by a link to a folder outside the storage root.
  fs::create_directory_symlink(elsewhere, library.file_of("a"));
  const auto path = source("x.pdf", "bytes");

  EXPECT_EQ(refusal({"a", path, {}, {}}, root()),
            "Refusing a stored path that leads out of the storage folder: a/x.pdf");
  // The refusal left no file in the outside folder.
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_EQ(document_count(), "0");

  // A link that stays inside the root is a folder of the root like any other.
  fs::remove(library.file_of("a"));
  fs::create_directories(library.file_of("shelf"));
  // The archive folder now links to "shelf" inside the root, and the import lands there.
  fs::create_directory_symlink(library.file_of("shelf"), library.file_of("a"));
  import(path);
  EXPECT_EQ(read_file(library.file_of("shelf/x.pdf")), "bytes");
}

TEST_F(Import, UnreadableSourceAnswersTheSystemMessage) {
  const auto before = entries();
  // A missing source gives the system's message with its errno, code 2.
  EXPECT_EQ(refusal({"a", (outside / "missing.pdf").string(), {}, {}}, root()),
            "No such file or directory (os error 2)");
  EXPECT_EQ(entries(), before);
}

// The new version's rows are committed before its file is placed; taken
// back, they give the current version its suggestions back.
TEST_F(Import, FailedNewVersionLeavesTheCurrentVersionsSuggestionsAsTheyWere) {
  const Document v1 = import(source("x.pdf", "one"));
  // Three suggestions on v1: one left open, one accepted, one dismissed with a reason.
  const std::string open = library.suggest_reminder("a", v1.id, "expiry");
  const std::string accepted = library.suggest_reminder("a", v1.id, "follow_up");
  accept_reminder(library.db(), accepted);
  const std::string dismissed = library.suggest_reminder("a", v1.id, "confirm");
  dismiss_reminder(library.db(), dismissed, "Not needed");
  const auto destination = library.file_of("a/x.v2.pdf");
  {
    const EntryAppearsAtDuplicateLookup race(library.db(),
                                             [&] { std::ofstream(destination) << "theirs"; });
    // The competing file takes a/x.v2.pdf during the duplicate lookup, so the new version is
    // refused.
    EXPECT_EQ(refusal({"a", source("x.pdf", "two"), {}, {}}, root()),
              "Destination file already exists; refusing to overwrite: " + destination.string());
  }

  // Only v1 remains after the refused v2.
  EXPECT_EQ(document_count(), "1");
  EXPECT_EQ(reminder_state(open), "open 1 -");
  // The accepted reminder is open and no longer suggested ("open 0 -").
  EXPECT_EQ(reminder_state(accepted), "open 0 -");
  EXPECT_EQ(reminder_state(dismissed), "dismissed 1 Not needed");
}

// A trashed newer version still replaces the current one: a new v2, placed
// beside the trashed v2's file, that fails leaves the suggestions set aside.
TEST_F(Import, FailedNewVersionKeepsSuggestionsThatATrashedVersionReplaced) {
  const Document v1 = import(source("x.pdf", "one"));
  const std::string suggestion = library.suggest_reminder("a", v1.id, "expiry");
  const Document v2 = import(source("x.pdf", "two"));
  execute(library.db(),
          "UPDATE documents SET trashed_at = '2024-01-01T00:00:00+00:00' WHERE id = ?1", v2.id);
  // Importing v2 set v1's suggestion aside as dismissed, not suggested, with
  // kReplacedVersionReason.
  const std::string replaced = "dismissed 0 " + std::string(kReplacedVersionReason);
  ASSERT_EQ(reminder_state(suggestion), replaced);

  // The trashed v2 still holds x.v2.pdf, so the new v2 would be placed beside it as "x.v2
  // (2).pdf".
  const auto destination = library.file_of("a/x.v2 (2).pdf");
  {
    const EntryAppearsAtDuplicateLookup race(library.db(),
                                             [&] { std::ofstream(destination) << "theirs"; });
    EXPECT_EQ(refusal({"a", source("x.pdf", "three"), {}, {}}, root()),
              "Destination file already exists; refusing to overwrite: " + destination.string());
  }

  EXPECT_EQ(document_count(), "2");
  // The refused import left the suggestion as the trashed v2 had set it.
  EXPECT_EQ(reminder_state(suggestion), replaced);
}

TEST_F(Import, RefusedRowRemovesTheCopiedFileAndLeavesNoRow) {
  for (const std::string table : {"documents", "archive_documents"}) {
    SCOPED_TRACE(table);
    // The trigger refuses inserts into one table at a time: the document row first, then its
    // archive link.
    library.db().exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON " + table +
                      " BEGIN SELECT RAISE(ABORT, 'row refused'); END");
    const auto before = entries();
    EXPECT_EQ(refusal({"a", source("x.pdf", "bytes"), {}, {}}, root()), "row refused");
    // The copied file is removed, so the folder matches its state before the import.
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(document_count(), "0");
    EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM archive_documents"), "0");
    // The trigger is dropped so the next case and the final import run without it.
    library.db().exec("DROP TRIGGER refuse");
  }
  // A clean import takes the plain name a/x.pdf, so no earlier attempt left an entry that would
  // push it to another name.
  EXPECT_EQ(import(source("x.pdf", "bytes")).relative_path, "a/x.pdf");
}

}  // namespace
}  // namespace kestrova::db
