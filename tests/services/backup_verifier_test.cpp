/*
 * Checks verify_backup_dir against a backup folder that the BackupCheck fixture builds: five
 * files, one of them a real migrated library database, plus a manifest that holds each file's
 * SHA-256 and size. Each test spoils the folder or its manifest by deleting, editing, swapping in
 * a FIFO or a symlink, or changing listed hashes or sizes. It then reads the report's ok flag,
 * checked count, mismatches, missing and database verdict, or the error text that verify throws.
 * Edits to the in-memory manifest reach the check only once write_manifest or replace_listed
 * writes them to disk.
 */
#include "services/backup_verifier.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/schema.h"
#include "support/sha256_text.h"
#include "support/temp_dir.h"
#include "utils/ascii_case.h"

namespace kestrova::services {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::sha256_of;
using testing::TempDir;
using testing::write_file;

// The bytes of a new library, encrypted with `key` when there is one.
std::string library_bytes(const std::optional<std::string>& key = std::nullopt) {
  TempDir dir;
  {
    // The inner scope closes the connection before read_file runs, so the bytes returned are the
    // file as the closed connection left it, with the migrated tables.
    db::Db conn = db::open_db((dir / "kestrova.db").string(), key);
    db::run_migrations(conn);
  }
  return read_file(dir / "kestrova.db");
}

// A backup folder as the writer leaves it: the files, then their manifest.
class BackupCheck : public ::testing::Test {
 protected:
  BackupCheck() {
    // std::map iterates by path, so entries and manifest come out in the order contract.pdf,
    // empty.txt, top.pdf, kestrova.db, meta.json. The order tests rely on this. contract.pdf is (1
    // << 20) + 7 = 1,048,583 bytes, so its last byte lies beyond the first MiB, and empty.txt
    // covers a zero-length file.
    const std::map<std::string, std::string> files = {
        {"kestrova.db", library_bytes()},
        {"meta.json", "{}"},
        {"files/Acme/contract.pdf", std::string((1 << 20) + 7, 'x')},
        {"files/Acme/empty.txt", ""},
        {"files/top.pdf", "top"},
    };
    std::vector<ManifestEntry> entries;
    for (const auto& [path, bytes] : files) {
      write_file(folder / path, bytes);
      entries.push_back({path, sha256_of(bytes), bytes.size()});
    }
    // The created_at of "t" is never checked here, and encrypted starts false. The database case
    // test later flips it.
    manifest = make_manifest("1.1.6", "t", false, std::move(entries));
    write_manifest();
  }

  // Serialises the fixture's manifest over manifest.json, and verify_backup_dir reads only that
  // file. A test that edits `manifest` without calling this checks the old list.
  void write_manifest() { write_file(folder / "manifest.json", manifest_text(manifest)); }

  // Puts `bytes` in the place of a listed file and lists them.
  void replace_listed(const std::string& path, const std::string& bytes) {
    write_file(folder / path, bytes);
    // Matches entries by path. A path that is not listed is still written to disk but leaves the
    // manifest's entries untouched.
    for (auto& entry : manifest.files)
      if (entry.path == path) entry = {path, sha256_of(bytes), bytes.size()};
    // Rebuilt through make_manifest with the same version, time and encrypted flag, so any change
    // to manifest.encrypted made before the call is kept.
    manifest = make_manifest(manifest.app_version, manifest.created_at, manifest.encrypted,
                             std::move(manifest.files));
    write_manifest();
  }

  // Turns a thrown Error into its message and a normal return into "", so tests compare error
  // texts directly. Other exception types pass through and fail the test.
  std::string error_of_verify() {
    try {
      verify_backup_dir(folder);
    } catch (const Error& e) {
      return e.what();
    }
    return "";
  }

  TempDir dir;
  // Declared after dir, so dir already exists when this member is built from it.
  fs::path folder = dir / "Kestrova-Backup-20240305-140709";
  BackupManifest manifest;
};

TEST_F(BackupCheck, IntactFolderPassesAndUnlistedFilesAreNotLookedAt) {
  write_file(folder / "files" / "added-later.pdf", "not listed");
  write_file(folder / "stray.txt", "not listed");
  const auto report = verify_backup_dir(folder);
  EXPECT_TRUE(report.ok);
  // The two unlisted files are not counted: checked is the five listed entries.
  EXPECT_EQ(report.checked, 5u);
  EXPECT_TRUE(report.mismatches.empty());
  EXPECT_TRUE(report.missing.empty());
}

TEST_F(BackupCheck, DeletedAndEditedFilesAreReportedInManifestOrder) {
  fs::remove(folder / "files" / "top.pdf");
  fs::remove(folder / "meta.json");
  write_file(folder / "files" / "Acme" / "empty.txt", "no longer empty");
  std::string contract = read_file(folder / "files" / "Acme" / "contract.pdf");
  contract.back() = 'y';  // one byte, past the first buffer
  write_file(folder / "files" / "Acme" / "contract.pdf", contract);

  const auto report = verify_backup_dir(folder);
  EXPECT_FALSE(report.ok);
  // checked counts only listed files still present, which is 5 listed minus 2 deleted = 3. The two
  // edited files count as checked and as mismatches.
  EXPECT_EQ(report.checked, 3u);
  EXPECT_EQ(report.mismatches,
            (std::vector<std::string>{"files/Acme/contract.pdf", "files/Acme/empty.txt"}));
  EXPECT_EQ(report.missing, (std::vector<std::string>{"files/top.pdf", "meta.json"}));
}

TEST_F(BackupCheck, ListedFolderIsPresentButMismatched) {
  // A listed directory is present, so it is not missing, yet it cannot match a file's hash and
  // size and is reported as a mismatch. checked becomes 6.
  manifest.files.push_back({"files/Acme", sha256_of(""), 0});
  // push_back leaves file_count alone, so it is set by hand to keep the manifest self-consistent.
  manifest.file_count = manifest.files.size();
  write_manifest();
  const auto report = verify_backup_dir(folder);
  EXPECT_FALSE(report.ok);
  EXPECT_EQ(report.checked, 6u);
  EXPECT_EQ(report.mismatches, std::vector<std::string>{"files/Acme"});
  EXPECT_TRUE(report.missing.empty());
}

TEST_F(BackupCheck, UpperCaseHashesNeverMatch) {
  // Only the letter case of the hex text changes, and all five entries then mismatch.
  for (auto& entry : manifest.files) entry.sha256 = ascii_upper(entry.sha256);
  write_manifest();
  const auto report = verify_backup_dir(folder);
  EXPECT_FALSE(report.ok);
  EXPECT_EQ(report.checked, 5u);
  EXPECT_EQ(report.mismatches.size(), 5u);
}

// Each case spoils "files/top.pdf" so that only its hash or its size can tell.
TEST_F(BackupCheck, ListedFileThatIsNotTheListedBytesIsAMismatch) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
  };
  const fs::path top = folder / "files" / "top.pdf";
  // Returns a reference into manifest.files so cases can edit top.pdf's entry in place. It assumes
  // the entry is listed.
  const auto listed_top = [&]() -> ManifestEntry& {
    return *std::find_if(manifest.files.begin(), manifest.files.end(),
                         [](const ManifestEntry& e) { return e.path == "files/top.pdf"; });
  };
  const Case cases[] = {
      // A reader that opened it would wait for a writer that never comes.
      {"a FIFO in its place",
       [&] {
         fs::remove(top);
         // An ASSERT inside this lambda only returns from the lambda. The failure is recorded and
         // the loop goes on to verify.
         ASSERT_EQ(::mkfifo(top.c_str(), 0600), 0);
       }},
      {"a size that is not the file's",
       [&] {
         listed_top().size += 1;
         // total_bytes moves with the entry, so only the per-file size disagrees with the file on
         // disk. Its bytes and hash still match.
         manifest.total_bytes += 1;
         write_manifest();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    const auto report = verify_backup_dir(folder);
    EXPECT_FALSE(report.ok);
    EXPECT_EQ(report.mismatches, std::vector<std::string>{"files/top.pdf"});
    EXPECT_TRUE(report.missing.empty());
    // Back as the writer left it, for the next case.
    fs::remove(top);
    write_file(top, "top");
    // Subtracts before the size is reset. After the size case the entry says 4, so the total drops
    // by 4 - 3 = 1. After the FIFO case it says 3, so nothing is subtracted.
    manifest.total_bytes -= listed_top().size - 3;
    listed_top().size = 3;
    write_manifest();
  }
}

// A link's bytes could be anywhere, the same as the listed ones today and
// other ones at the restore.
TEST_F(BackupCheck, ListedFileReachedThroughALinkIsAMismatch) {
  struct Case {
    const char* name;
    fs::path link;    // below the backup folder
    fs::path target;  // outside it, holding what the link replaced
  };
  const Case cases[] = {
      {"the file is a link", "files/top.pdf", dir / "elsewhere.pdf"},
      {"a folder above it is a link", "files/Acme", dir / "elsewhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Moves the real file or folder outside the backup and links it back, so every byte read
    // through the link still equals the listed bytes.
    fs::rename(folder / c.link, c.target);
    fs::create_symlink(c.target, folder / c.link);
    const auto report = verify_backup_dir(folder);
    EXPECT_FALSE(report.ok);
    EXPECT_TRUE(report.missing.empty());
    EXPECT_FALSE(report.mismatches.empty());
    // In the folder case both contract.pdf and empty.txt lie under files/Acme, and every reported
    // path must lie under the link.
    for (const auto& path : report.mismatches)
      EXPECT_TRUE(path.starts_with(c.link.string())) << path;
    fs::remove(folder / c.link);
    fs::rename(c.target, folder / c.link);
  }
  // After both cases are undone, the folder verifies as whole again.
  EXPECT_TRUE(verify_backup_dir(folder).ok);
}

// The copy of the library is opened: only a library, or an encrypted copy
// that its key will check, can take the live library's place.
TEST_F(BackupCheck, DatabaseCopyIsOpenedAsALibrary) {
  const std::string library = library_bytes();
  // 64 KiB of varying bytes with no database header.
  std::string noise(64 << 10, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i)
    noise[i] = static_cast<char>(i * 2654435761u >> 13);
  std::string damaged_pages = library;
  // Keeps the first 4096 bytes and overwrites the next 8192, so the file still begins like the
  // library but its later contents are spoiled.
  std::fill(damaged_pages.begin() + 4096, damaged_pages.begin() + 3 * 4096, '\x5a');
  const std::string foreign = [] {
    TempDir other;
    {
      // A database made without run_migrations, with only a notes table, so the library's tables
      // are absent.
      db::Db conn = db::open_db((other / "other.db").string(), std::nullopt);
      conn.exec("CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('hello')");
    }
    return read_file(other / "other.db");
  }();
  struct Case {
    const char* name;
    std::string bytes;
    bool encrypted;  // as the manifest says
    BackupDatabase want;
    const char* want_in_problem;
  };
  const Case cases[] = {
      {"a library", library, false, BackupDatabase::kLibrary, ""},
      {"an encrypted library", library_bytes("the key"), true, BackupDatabase::kEncrypted, ""},
      {"noise", noise, false, BackupDatabase::kNotALibrary, "not one"},
      {"a library with damaged pages", damaged_pages, false, BackupDatabase::kNotALibrary, ""},
      {"another program's database", foreign, false, BackupDatabase::kNotALibrary,
       "lacks the library's tables: archives, documents, archive_documents, settings"},
      {"too short for a database", "SQLite", false, BackupDatabase::kNotALibrary, "too short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before replace_listed, which rebuilds the manifest from manifest.encrypted.
    manifest.encrypted = c.encrypted;
    replace_listed("kestrova.db", c.bytes);
    const auto report = verify_backup_dir(folder);
    EXPECT_EQ(report.database, c.want);
    const bool restorable =
        c.want == BackupDatabase::kLibrary || c.want == BackupDatabase::kEncrypted;
    EXPECT_EQ(report.ok, restorable);
    EXPECT_EQ(report.intact(), restorable);
    EXPECT_TRUE(report.mismatches.empty());
    EXPECT_EQ(report.database_problem.empty(), restorable) << report.database_problem;
    // For cases whose want_in_problem is "", find returns 0, so this check passes whatever the
    // text is.
    EXPECT_NE(report.database_problem.find(c.want_in_problem), std::string::npos)
        << report.database_problem;
  }
  // Nothing was written beside the copies it opened.
  EXPECT_FALSE(fs::exists(folder / "kestrova.db-wal"));
  EXPECT_FALSE(fs::exists(folder / "kestrova.db-journal"));
}

TEST_F(BackupCheck, ManifestThatDoesNotListTheDatabaseCannotBeRestored) {
  // Drops the database entry and rebuilds the manifest so its totals cover only the remaining four
  // files.
  std::erase_if(manifest.files, [](const ManifestEntry& e) { return e.path == "kestrova.db"; });
  manifest = make_manifest(manifest.app_version, manifest.created_at, manifest.encrypted,
                           std::move(manifest.files));
  write_manifest();
  const auto report = verify_backup_dir(folder);
  EXPECT_FALSE(report.ok);
  EXPECT_FALSE(report.intact());
  EXPECT_EQ(report.database, BackupDatabase::kUnlisted);
  EXPECT_EQ(report.to_json()["database"], "unlisted");
}

TEST_F(BackupCheck, FolderThatIsNoBackup) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
  };
  const fs::path manifest_file = folder / "manifest.json";
  const Case cases[] = {
      {"no manifest", [&] { fs::remove(manifest_file); }},
      {"manifest is a folder", [&] { fs::create_directory(manifest_file); }},
      {"manifest is a FIFO", [&] { ASSERT_EQ(::mkfifo(manifest_file.c_str(), 0600), 0); }},
      {"manifest is not UTF-8", [&] { write_file(manifest_file, "{\"appVersion\":\"\xFF\"}"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no manifest at all. remove_all also clears the folder that the second
    // case creates.
    fs::remove_all(manifest_file);
    c.spoil();
    EXPECT_EQ(error_of_verify(), kNotABackupText);
  }
}

// A drive that holds the manifest but does not answer yet, as a network mount
// just written to: the reading of /proc/self/mem at offset 0 fails with EIO.
TEST_F(BackupCheck, ManifestTheDriveCannotReadIsUnreadableWithItsCause) {
  const fs::path manifest_file = folder / "manifest.json";
  fs::remove(manifest_file);
  fs::create_symlink("/proc/self/mem", manifest_file);
  // The OS error text and its number are part of the expected message.
  EXPECT_EQ(error_of_verify(), "manifest.json could not be read: Input/output error (os error 5)");
}

TEST_F(BackupCheck, CorruptManifestIsNamedWithTheReadersDescription) {
  const std::string good = manifest_text(manifest);
  struct Case {
    const char* name;
    std::string text;
    const char* want_in_error;
  };
  const Case cases[] = {
      {"a duplicate key", "{\"fileCount\": 1, " + good.substr(1), "duplicate member `fileCount`"},
      {"trailing garbage", good + "\n}", "expected end of input"},
      {"absolute path",
       good.substr(0, good.find("files/top.pdf")) + "/etc/passwd" +
           good.substr(good.find("files/top.pdf") + 13),
       "leaves the backup folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(folder / "manifest.json", c.text);
    const std::string error = error_of_verify();
    // Every case shares this prefix, followed by the reader's own description.
    EXPECT_TRUE(error.starts_with("Corrupt manifest.json: ")) << error;
    EXPECT_NE(error.find(c.want_in_error), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace kestrova::services
