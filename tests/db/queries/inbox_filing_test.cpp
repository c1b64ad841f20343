/*
 * Tests the inbox. ingest_into_inbox copies a source file into the storage root's _inbox folder
 * and records an unfiled document. file_inbox_document moves that file into an archive folder,
 * assigns a version and links the archive. The Inbox fixture wraps both calls with the library's
 * database and root, while entries() lists what exists under the storage root, so each test can
 * check that a refused or failed operation leaves nothing behind. FatLikeDrive puts rules over
 * storage paths (dropping trailing dots, refusing characters, mangling names), so the same calls
 * are checked against drives that keep names differently from how they were asked.
 */
#include "db/queries/inbox_filing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "db/queries/document_import.h"
#include "db/queries/fts_queries.h"
#include "support/fat_like_drive.h"
#include "support/library_with_sources.h"
#include "support/thrown_text.h"
#include "utils/file_hash.h"

namespace kestrova::db {
namespace {

namespace fs = std::filesystem;
using testing::error_of;
using testing::read_file;
using testing::write_file;

// Every helper forwards root(), so ingest and filing always use the same storage root as the
// fixture's library.
class Inbox : public testing::LibraryWithSources {
 protected:
  Document ingest(const std::string& name, const std::string& bytes) {
    return ingest_into_inbox(library.db(), source(name, bytes), root());
  }

  // Defaults to archive "a", the archive entries() lists from the start of each test.
  Document file(const std::string& document_id, const std::string& archive_id = "a") {
    return file_inbox_document(library.db(), document_id, archive_id, root());
  }

  // The table name is pasted into the SQL, so only fixed table names written in the tests are
  // passed here.
  std::string count(const std::string& table) const {
    return library.scalar("SELECT COUNT(*) FROM " + table);
  }
};

TEST_F(Inbox, IngestCopiesIntoTheInboxAndRecordsAnUnfiledDocument) {
  const auto path = source("Scan.PDF", "scanned bytes");
  const Document d = ingest_into_inbox(library.db(), path, root());

  // The source is copied, not moved: the original path still holds its bytes afterwards.
  EXPECT_EQ(read_file(library.file_of("_inbox/Scan.PDF")), "scanned bytes");
  EXPECT_EQ(read_file(path), "scanned bytes");
  EXPECT_EQ(d.filename, "Scan.PDF");
  EXPECT_EQ(d.relative_path, "_inbox/Scan.PDF");
  EXPECT_EQ(d.file_type, "pdf");
  EXPECT_EQ(d.mime_type, "application/pdf");
  EXPECT_EQ(d.size_bytes, 13);
  // The recorded hash is the SHA-256 of the source, so it equals the hash of the copy.
  EXPECT_EQ(d.file_hash, hash_file_sha256(path));
  EXPECT_EQ(d.ocr_status, "pending");
  EXPECT_TRUE(d.auto_tags.empty());
  EXPECT_EQ(d.extracted_fields, "{}");
  EXPECT_EQ(d.version, 1);
  EXPECT_EQ(d.previous_version_id, std::nullopt);
  // An ingested document is unfiled, with no archive links, version 1 and no previous version.
  EXPECT_TRUE(d.archive_ids.empty());
  EXPECT_EQ(d.file_date, std::nullopt);
  EXPECT_EQ(d.ocr_text, std::nullopt);
  EXPECT_FALSE(d.uploaded_at.empty());
  // Only the archive folder, the inbox folder and the one file exist, so no staging or temporary
  // file remains.
  EXPECT_EQ(entries(), (std::set<std::string>{"a", "_inbox", "_inbox/Scan.PDF"}));
}

// A FAT drive stores "minutes." as "minutes", in the inbox and once filed.
TEST_F(Inbox, NameTheDriveChangesIsRecordedAsTheDriveKeptIt) {
  // These drive rules drop a trailing dot, so a file asked for as "_inbox/minutes." is stored as
  // "_inbox/minutes".
  testing::FatLikeDrive drive(library.storage_root(),
                              testing::DriveRules().dropping_trailing_dots());
  const Document d = ingest("minutes.", "minutes bytes");
  // filename keeps what the user gave, while relative_path records the name the drive kept, so
  // later reads find the file.
  EXPECT_EQ(d.filename, "minutes.");
  EXPECT_EQ(d.relative_path, "_inbox/minutes");
  EXPECT_EQ(read_file(library.file_of("_inbox/minutes")), "minutes bytes");

  // Filing starts from the stored path and again records the name the drive keeps in the archive
  // folder.
  const Document filed = file(d.id);
  EXPECT_EQ(filed.relative_path, "a/minutes");
  EXPECT_EQ(read_file(library.file_of("a/minutes")), "minutes bytes");
  EXPECT_EQ(entries(), (std::set<std::string>{"a", "_inbox", "a/minutes"}));
}

TEST_F(Inbox, NameTheDriveCannotHoldIsRefusedNamingItWithNothingLeft) {
  // These rules refuse any name containing ':'.
  testing::FatLikeDrive drive(library.storage_root(), testing::DriveRules().refusing(":"));
  EXPECT_EQ(error_of([&] { ingest("a:b.pdf", "bytes"); }),
            "The drive of the storage location cannot hold the file name \"a:b.pdf\". Rename "
            "the file, then import it again.");
  EXPECT_EQ(count("documents"), "0");
  // Not even the _inbox folder is left after the refusal.
  EXPECT_EQ(entries(), (std::set<std::string>{"a"}));
}

// The shares of a small office: an inbox file and its filing each land under
// their own names, and nothing hidden (".fuse_hidden…", ".part") stays.
TEST_F(Inbox, NetworkSharesTakeInboxFilesAndTheirFilingUnderTheirOwnNames) {
  // want collects every filed path, because each share's file stays in "a" while the later shares
  // run.
  std::set<std::string> want = {"a", "_inbox"};
  int share_number = 0;
  for (const auto& share : testing::network_shares()) {
    SCOPED_TRACE(share.name);
    const std::string name = "scan_" + std::to_string(++share_number) + ".pdf";
    // The drive object lives for one iteration only, so each share's rules cover just that share's
    // ingest and filing.
    testing::FatLikeDrive drive(library.storage_root(), share.rules);
    const Document d = ingest(name, "bytes of " + share.name);
    EXPECT_EQ(d.relative_path, "_inbox/" + name);
    EXPECT_EQ(read_file(library.file_of(d.relative_path)), "bytes of " + share.name);
    const Document filed = file(d.id);
    EXPECT_EQ(filed.relative_path, "a/" + name);
    EXPECT_EQ(read_file(library.file_of(filed.relative_path)), "bytes of " + share.name);
    want.insert(filed.relative_path);
    EXPECT_EQ(entries(), want);
  }
  // No staging row outlives the completed ingests and filings.
  EXPECT_EQ(count("import_staging"), "0");
}

// Samba shows a name Windows cannot hold only mangled ("FACTUR~1"): an inbox
// file of that name is refused by name, and so is its filing from an inbox on
// another drive, which leaves it where it was; no mangled copy stays.
TEST_F(Inbox, NameASambaShareKeepsOnlyMangledIsRefusedWithNothingLeft) {
  // Ingested before any rules apply, so the inbox holds "Facture." exactly as given.
  const Document waiting = ingest("Facture.", "waiting in the inbox");
  // Only the archive folder mangles names here, so this filing crosses from a plain inbox into a
  // mangling folder.
  testing::FatLikeDrive drive(library.storage_root() / "a",
                              testing::DriveRules().mangling_windows_names());
  const std::string refused =
      "The drive of the storage location cannot hold the file name \"Facture.\". Rename the "
      "file, then import it again.";
  // Filing is refused with the same wording as an ingest, and both the file and the row stay in
  // the inbox.
  EXPECT_EQ(error_of([&] { file(waiting.id); }), refused);
  EXPECT_EQ(read_file(library.file_of("_inbox/Facture.")), "waiting in the inbox");
  EXPECT_EQ(get_document_by_id(library.db(), waiting.id).relative_path, "_inbox/Facture.");

  // Now the whole root mangles names, so a new ingest meets the rules from the inbox onward.
  testing::FatLikeDrive inbox_drive(library.storage_root(),
                                    testing::DriveRules().mangling_windows_names());
  EXPECT_EQ(error_of([&] { ingest("con.txt", "a device name"); }),
            "The drive of the storage location cannot hold the file name \"con.txt\". Rename "
            "the file, then import it again.");
  // Only the waiting document's row exists, so the refused ingest added none.
  EXPECT_EQ(count("documents"), "1");
  EXPECT_EQ(count("import_staging"), "0");
  // No mangled copy is left in either folder.
  EXPECT_EQ(entries(), (std::set<std::string>{"a", "_inbox", "_inbox/Facture."}));
}

TEST_F(Inbox, TakenInboxNameGetsEightHexDigitsBeforeItsLastExtension) {
  struct Case {
    std::string filename;
    std::string pattern;
  };
  // The eight hex digits follow an underscore after the stem and come before the last extension. A
  // lone leading dot (".profile") or no dot at all ("notes") counts as no extension. A trailing
  // dot keeps the dot after the suffix.
  const Case cases[] = {
      {"scan.pdf", "_inbox/scan_[0-9a-f]{8}\\.pdf"},
      {"notes", "_inbox/notes_[0-9a-f]{8}"},
      {"report.tar.gz", "_inbox/report\\.tar_[0-9a-f]{8}\\.gz"},
      {".profile", "_inbox/\\.profile_[0-9a-f]{8}"},
      {"draft.", "_inbox/draft_[0-9a-f]{8}\\."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filename);
    // The two ingests hold different bytes, so the second is not a duplicate and collides with the
    // first by name only.
    const Document first = ingest(c.filename, "first " + c.filename);
    const Document second = ingest(c.filename, "second " + c.filename);
    EXPECT_EQ(first.relative_path, "_inbox/" + c.filename);
    EXPECT_TRUE(std::regex_match(second.relative_path, std::regex(c.pattern)))
        << second.relative_path;
    // filename stays as given, and only the stored path carries the suffix.
    EXPECT_EQ(second.filename, c.filename);
    EXPECT_EQ(read_file(library.file_of(second.relative_path)), "second " + c.filename);
    // The first file stays untouched at its plain name.
    EXPECT_EQ(read_file(library.file_of(first.relative_path)), "first " + c.filename);
  }
}

TEST_F(Inbox, CollisionPathKeepsTheLastExtensionAfterTheSuffix) {
  struct Case {
    std::string filename;
    std::string want;
  };
  // The last case's 251-character stem plus ".pdf" is cut to 242 characters, so 242 + 9 for
  // "_0a1b2c3d" + 4 for ".pdf" gives a 255-character name. "Été.JPEG" keeps its extension's case.
  const Case cases[] = {
      {"scan.pdf", "_inbox/scan_0a1b2c3d.pdf"},
      {"notes", "_inbox/notes_0a1b2c3d"},
      {"report.tar.gz", "_inbox/report.tar_0a1b2c3d.gz"},
      {".profile", "_inbox/.profile_0a1b2c3d"},
      {"Été.JPEG", "_inbox/Été_0a1b2c3d.JPEG"},
      {std::string(251, 's') + ".pdf", "_inbox/" + std::string(242, 's') + "_0a1b2c3d.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filename);
    EXPECT_EQ(inbox_collision_path(c.filename, "0a1b2c3d"), c.want);
  }
}

TEST_F(Inbox, SameContentAsAnUnfiledDocumentIsADuplicateUntilItIsFiledOrTrashed) {
  struct Case {
    std::string name;
    std::function<void(const Document&)> take_out_of_inbox;
  };
  // Both lambdas capture the fixture by reference and take the first document out of the inbox in
  // different ways.
  const Case cases[] = {
      {"filed", [&](const Document& d) { file(d.id); }},
      {"trashed",
       [&](const Document& d) {
         execute(library.db(), "UPDATE documents SET trashed_at = ?2 WHERE id = ?1", d.id,
                 testing::days_ago(1));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = "content " + c.name;
    const Document first = ingest("first.pdf", bytes);
    const auto before = entries();
    const std::string documents = count("documents");
    // Equal bytes under another name are refused with "duplicate:" followed by the first
    // document's id, and no file or row is added.
    EXPECT_EQ(error_of([&] { ingest("other-name.pdf", bytes); }), "duplicate:" + first.id);
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(count("documents"), documents);

    // Once the first document is filed or trashed, equal bytes ingest as a new document with the
    // same hash.
    c.take_out_of_inbox(first);
    const Document again = ingest("again-" + c.name + ".pdf", bytes);
    EXPECT_EQ(again.file_hash, first.file_hash);
    EXPECT_NE(again.id, first.id);
  }
}

TEST_F(Inbox, UnusableSourcesAndRootsAreRefusedWithNothingWritten) {
  fs::create_directories(outside / "dir");
  const auto bytes = source("x.pdf", "bytes");
  struct Case {
    std::string name;
    std::string source_path;
    std::string storage_root;
    std::string want;
  };
  // A source without a final name (the file system root, a path ending in "..", or an empty path)
  // is refused. A missing source reports the operating system's error text. An empty or relative
  // root is refused even though the source exists.
  const Case cases[] = {
      {"root of the file system", "/", root(), "Source path has no filename"},
      {"ends in ..", (outside / "dir" / "..").string(), root(), "Source path has no filename"},
      {"empty", "", root(), "Source path has no filename"},
      {"missing file", (outside / "missing.pdf").string(), root(),
       "No such file or directory (os error 2)"},
      {"empty root", bytes, "", "Storage root is not set; refusing to ingest"},
      {"relative root", bytes, "library",
       "Storage root is not an absolute path; refusing to ingest"},
  };
  const auto before = entries();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each refusal leaves the storage root as it was before the loop, and no document row is
    // added.
    EXPECT_EQ(error_of([&] { ingest_into_inbox(library.db(), c.source_path, c.storage_root); }),
              c.want);
  }
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(count("documents"), "0");
}

TEST_F(Inbox, AbsentRootOrAnInboxLinkedOutOfItTakesNoFile) {
  const auto bytes = source("x.pdf", "bytes");
  const fs::path elsewhere = outside / "elsewhere";
  fs::create_directories(elsewhere);
  // _inbox is made a symbolic link to a folder outside the root, so writing through it would land
  // outside storage.
  fs::create_directory_symlink(elsewhere, library.file_of(std::string(kInboxFolder)));
  EXPECT_EQ(error_of([&] { ingest_into_inbox(library.db(), bytes, root()); }),
            "Refusing a stored path that leads out of the storage folder: _inbox");
  // The refusal leaves the linked folder empty.
  EXPECT_TRUE(fs::is_empty(elsewhere));

  // Moving the whole root away acts as a missing drive. The ingest refuses, and the root is not
  // recreated.
  fs::rename(root(), outside / "unplugged");
  EXPECT_EQ(error_of([&] { ingest_into_inbox(library.db(), bytes, root()); }),
            "The storage folder " + root() + " is not available: is its drive connected?");
  EXPECT_FALSE(fs::exists(root()));
  EXPECT_EQ(count("documents"), "0");
}

TEST_F(Inbox, RefusedRowLeavesNoFileInTheInbox) {
  // A temporary trigger aborts every insert into documents, so the row write fails after the copy
  // was made.
  library.db().exec(
      "CREATE TEMP TRIGGER refuse BEFORE INSERT ON documents "
      "BEGIN SELECT RAISE(ABORT, 'row refused'); END");
  EXPECT_EQ(error_of([&] { ingest("x.pdf", "bytes"); }), "row refused");
  const auto inbox = library.storage_root() / "_inbox";
  // The inbox folder may or may not exist afterwards, but it holds no file.
  EXPECT_TRUE(!fs::exists(inbox) || fs::is_empty(inbox));
  library.db().exec("DROP TRIGGER refuse");
  // After the trigger is dropped, the same name is free, which shows the copy was removed rather
  // than left to force a suffixed name.
  EXPECT_EQ(ingest("x.pdf", "bytes").relative_path, "_inbox/x.pdf");
}

TEST_F(Inbox, FilingTheFirstOfANameMovesItToTheArchiveAsVersionOne) {
  const Document unfiled = ingest("Invoice.pdf", "invoice");
  execute(library.db(), "UPDATE documents SET ocr_text = 'paid in full' WHERE id = ?1", unfiled.id);
  // The OCR text is indexed while the summary is set afterwards. The check after filing shows the
  // index row then holds both.
  rebuild_document_fts(library.db(), unfiled.id, "paid in full");
  execute(library.db(), "UPDATE documents SET summary = 'utility bill' WHERE id = ?1", unfiled.id);
  const Document filed = file(unfiled.id);

  // Filing updates the same row: the id, upload time, hash and OCR text carry over.
  EXPECT_EQ(filed.id, unfiled.id);
  EXPECT_EQ(filed.filename, "Invoice.pdf");
  EXPECT_EQ(filed.relative_path, "a/Invoice.pdf");
  EXPECT_EQ(filed.version, 1);
  EXPECT_EQ(filed.previous_version_id, std::nullopt);
  EXPECT_EQ(filed.archive_ids, (std::vector<std::string>{"a"}));
  EXPECT_EQ(filed.uploaded_at, unfiled.uploaded_at);
  EXPECT_EQ(filed.file_hash, unfiled.file_hash);
  EXPECT_EQ(filed.ocr_text, "paid in full");
  EXPECT_EQ(read_file(library.file_of("a/Invoice.pdf")), "invoice");
  // The file is moved, not copied, so the inbox name no longer exists.
  EXPECT_FALSE(fs::exists(library.file_of("_inbox/Invoice.pdf")));
  EXPECT_EQ(library.scalar("SELECT ocr_text || ' / ' || summary FROM documents_fts"),
            "paid in full / utility bill");
}

TEST_F(Inbox, FilingANameTheArchiveHoldsInAnyAsciiCaseMakesTheNextVersion) {
  const Document v1 = file(ingest("contract.pdf", "one").id);
  const Document v2 = file(ingest("contract.pdf", "two").id);
  // "Contract.PDF" differs from the earlier names only in ASCII case, so it becomes version 3, and
  // its path takes the new casing.
  const Document v3 = file(ingest("Contract.PDF", "three").id);

  // Version 2 gets ".v2" before the extension, while version 1 keeps the plain name.
  EXPECT_EQ(v2.relative_path, "a/contract.v2.pdf");
  EXPECT_EQ(v2.previous_version_id, v1.id);
  EXPECT_EQ(v3.version, 3);
  EXPECT_EQ(v3.previous_version_id, v2.id);
  EXPECT_EQ(v3.relative_path, "a/Contract.v3.PDF");
  EXPECT_EQ(v3.filename, "Contract.PDF");
  EXPECT_EQ(read_file(library.file_of("a/Contract.v3.PDF")), "three");
}

TEST_F(Inbox, RefusedFilingLeavesTheFileAndTheRowInTheInbox) {
  library.add_archive("b");
  // "held" is filed into "a". "twin" has its bytes but stays unfiled.
  const Document held = file(ingest("held.pdf", "held bytes").id);
  const Document twin = ingest("twin.pdf", "held bytes");
  const Document plain = ingest("plain.pdf", "plain bytes");

  struct Case {
    std::string name;
    Document document;
    std::string archive_id;
    std::string storage_root;
    std::string want;
  };
  // The duplicate check is per archive, so twin is refused from "a" with held's id. An id
  // containing ".." is refused as invalid rather than as unknown. An empty root is refused with
  // the filing wording.
  const Case cases[] = {
      {"duplicate in the archive", twin, "a", root(), "duplicate:" + held.id},
      {"unknown archive", plain, "nope", root(), "Archive not found: nope"},
      {"archive id that climbs", plain, "../a", root(), "Invalid archive id"},
      {"empty root", plain, "a", "", "Storage root is not set; refusing to file a document"},
  };
  const auto before = entries();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of([&] {
                file_inbox_document(library.db(), c.document.id, c.archive_id, c.storage_root);
              }),
              c.want);
    // After each refusal the document keeps its inbox path, has no archive link and has no
    // full-text row.
    const Document after = get_document_by_id(library.db(), c.document.id);
    EXPECT_EQ(after.relative_path, c.document.relative_path);
    EXPECT_TRUE(after.archive_ids.empty());
    EXPECT_FALSE(library.has_fts_row(c.document.id));
  }
  // No file moved or appeared under the root in any case.
  EXPECT_EQ(entries(), before);
}

// A name that a trashed document or a file of someone else's holds leaves
// that file as it is: the filed document goes beside it, version 1.
TEST_F(Inbox, FilingANameTakenInTheArchiveGoesBesideTheFileThatHoldsIt) {
  const Document trashed = file(ingest("lease.pdf", "old terms").id);
  // Any non-null trashed_at makes the document trashed, and its file stays at a/lease.pdf.
  execute(library.db(), "UPDATE documents SET trashed_at = 'x' WHERE id = ?1", trashed.id);
  // A file no row names takes a/deed.pdf.
  write_file(library.file_of("a/deed.pdf"), "someone else's");
  struct Case {
    std::string filename, want;
  };
  // Both new files go to " (2)" before the extension as version 1: a trashed document is not an
  // earlier version, and a file with no row still holds its name.
  const Case cases[] = {{"lease.pdf", "a/lease (2).pdf"}, {"deed.pdf", "a/deed (2).pdf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filename);
    const Document filed = file(ingest(c.filename, "new " + c.filename).id);
    EXPECT_EQ(filed.relative_path, c.want);
    EXPECT_EQ(filed.version, 1);
    EXPECT_EQ(read_file(library.file_of(c.want)), "new " + c.filename);
  }
  // Neither file that held the plain name is overwritten.
  EXPECT_EQ(read_file(library.file_of("a/lease.pdf")), "old terms");
  EXPECT_EQ(read_file(library.file_of("a/deed.pdf")), "someone else's");
}

TEST_F(Inbox, FilingTwiceOrAnUnknownDocumentIsRefused) {
  library.add_archive("b");
  const Document d = ingest("x.pdf", "bytes");
  file(d.id);
  // A filed document cannot be filed again, even into another archive.
  EXPECT_EQ(error_of([&] { file(d.id, "b"); }), "Document is already filed into an archive");
  // An unknown id surfaces the database's own no-rows error text.
  EXPECT_EQ(error_of([&] { file("no-such-id"); }), "Query returned no rows");
  EXPECT_TRUE(fs::exists(library.file_of("a/x.pdf")));
  // The second, refused filing leaves the file in "a" and creates nothing in "b".
  EXPECT_FALSE(fs::exists(library.storage_root() / "b" / "x.pdf"));
}

TEST_F(Inbox, StoredNamesAndPathsThatLeaveTheirFolderAreNotFiled) {
  struct Case {
    std::string name;
    std::string set_sql;
    std::string want_prefix;
  };
  // Each case corrupts one stored field by SQL after the ingest. Filing must then refuse with the
  // given message prefix.
  const Case cases[] = {
      {"name with a folder", "filename = '../x.pdf'", "Invalid file name"},
      {"path that climbs", "relative_path = '../outside.pdf'", "Invalid stored path"},
      {"absolute path", "relative_path = '/etc/hostname'", "Invalid stored path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Document d = ingest(c.name + ".pdf", c.name);
    execute(library.db(), "UPDATE documents SET " + c.set_sql + " WHERE id = ?1", d.id);
    // rfind starting at position 0 checks that the message begins with want_prefix.
    EXPECT_EQ(error_of([&] { file(d.id); }).rfind(c.want_prefix, 0), 0u);
    // A refused filing leaves the document without an archive link.
    EXPECT_TRUE(get_document_by_id(library.db(), d.id).archive_ids.empty());
  }
  EXPECT_EQ(entries().count("a/x.pdf"), 0u);
}

TEST_F(Inbox, FailedDatabaseWritePutsTheFileBack) {
  struct Case {
    std::string name;
    std::string trigger;
  };
  // The triggers fail two different writes of a filing: the document update and the archive link
  // insert. In both cases the moved file must return to its inbox path.
  const Case cases[] = {
      {"document update", "BEFORE UPDATE ON documents"},
      {"archive link", "BEFORE INSERT ON archive_documents"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Document d = ingest(c.name + ".pdf", c.name);
    const auto before = entries();
    library.db().exec("CREATE TEMP TRIGGER refuse " + c.trigger +
                      " BEGIN SELECT RAISE(ABORT, 'write refused'); END");
    EXPECT_EQ(error_of([&] { file(d.id); }), "write refused");
    // The trigger is dropped before the checks, so the retry below runs without it.
    library.db().exec("DROP TRIGGER refuse");

    // The storage root holds exactly what it held before the filing, and the inbox file keeps its
    // bytes.
    EXPECT_EQ(entries(), before);
    EXPECT_EQ(read_file(library.file_of(d.relative_path)), c.name);
    const Document after = get_document_by_id(library.db(), d.id);
    EXPECT_EQ(after.relative_path, d.relative_path);
    EXPECT_TRUE(after.archive_ids.empty());
    // The same document then files normally, so a failed attempt leaves nothing that blocks a
    // retry.
    EXPECT_EQ(file(d.id).relative_path, "a/" + c.name + ".pdf");
  }
}

}  // namespace
}  // namespace kestrova::db
