/*
 * Tests how a restore is staged from a backup. The backup is verified against its manifest, and
 * the documents it lists are copied into a new storage root. Its database is copied into the app
 * data folder as pending_restore.db, and then a JSON marker naming the new root is written for the
 * next start to apply. The fixture writes a real backup of a one-document library and offers
 * helpers to stage it and to rewrite its manifest. The cases cover permission bits, files already
 * in the target, names a FAT-like drive cannot keep apart, refused roots, failed verification, a
 * full disk, one restore at a time, and sweeping what an interrupted restore left.
 */
#include "services/restore_stager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/staged_restore.h"
#include "db/connection.h"
#include "services/backup_verifier.h"
#include "services/backup_writer.h"
#include "support/fat_like_drive.h"
#include "support/scoped_mount.h"
#include "support/sha256_text.h"
#include "support/temp_dir.h"
#include "support/test_library.h"
#include "support/thrown_text.h"

namespace kestrova::services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::error_of;
using testing::read_file;
using testing::sha256_of;
using testing::TempDir;
using testing::write_file;

// Each further backup in a test starts this many seconds later, so its start time differs from the
// first backup's.
const Clock::time_point kStarted = sys_days{2024y / March / 5} + 14h;

// A library with one document, backed up by the writer.
class RestoreStaging : public ::testing::Test {
 protected:
  RestoreStaging() {
    library.add_archive("acme");
    relative = library.add_document("acme", "lease");
    backup_dir = backup(kStarted);
  }

  // Writes a backup of the library as it stands now under out/backups and returns that backup's
  // folder.
  fs::path backup(Clock::time_point started) {
    return write_backup(db, (out / "backups").string(), "1.1.6", started).backup_dir;
  }

  void stage(const fs::path& backup, const fs::path& root) {
    restore_stage_task(backup, root.string(), data_dir);
  }

  // Lets a test edit the manifest's file list. It then rebuilds the manifest through make_manifest
  // with the other fields kept and overwrites manifest.json.
  void rewrite_manifest(auto&& change) {
    BackupManifest manifest = read_backup_manifest(backup_dir);
    change(manifest.files);
    manifest = make_manifest(manifest.app_version, manifest.created_at, manifest.encrypted,
                             std::move(manifest.files));
    write_file(backup_dir / "manifest.json", manifest_text(manifest));
  }

  std::string marker() { return read_file(data_dir / "pending_restore.json"); }

  testing::TestLibrary library;
  db::DbConnection db{library.open_connection()};
  TempDir out;
  std::string relative;
  fs::path backup_dir;
  // The data folder is absent until staging creates it.
  fs::path data_dir = out / "app-data";
  fs::path new_root = out / "restored";
};

// Documents land directly under the new root, without the backup's files/ prefix. The database and
// meta.json do not go into the root; the database is staged in the data folder instead.
TEST_F(RestoreStaging, CopiesTheDocumentsAndStagesTheDatabaseAndTheMarker) {
  stage(backup_dir, new_root);
  EXPECT_EQ(read_file(new_root / relative), read_file(library.file_of(relative)));
  EXPECT_FALSE(fs::exists(new_root / "files"));
  EXPECT_FALSE(fs::exists(new_root / "kestrova.db"));
  EXPECT_FALSE(fs::exists(new_root / "meta.json"));
  EXPECT_EQ(read_file(data_dir / "pending_restore.db"), read_file(backup_dir / "kestrova.db"));
  EXPECT_EQ(marker(), R"({"new_storage_root":")" + new_root.string() + R"(","encrypted":false})");
  EXPECT_EQ(app::parse_pending_marker(marker()).new_storage_root, new_root.string());
  // Nothing of the staging is left behind under a temporary name.
  for (const auto& entry : fs::directory_iterator(data_dir))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

// Even when the verifier lists a file as damaged, staging goes ahead and copies the bytes the
// backup holds.
TEST_F(RestoreStaging, DamagedCopiesAreRestoredAsTheBestThereAre) {
  write_file(library.file_of(relative), "damaged on disk");
  const fs::path damaged_backup = backup(kStarted + 1s);
  ASSERT_EQ(verify_backup_dir(damaged_backup).damaged,
            std::vector<std::string>{"files/" + relative});
  stage(damaged_backup, new_root);
  EXPECT_EQ(read_file(new_root / relative), "damaged on disk");
  EXPECT_EQ(read_file(data_dir / "pending_restore.db"), read_file(damaged_backup / "kestrova.db"));
}

// A backup keeps each file's permission bits; the restore gives them back.
TEST_F(RestoreStaging, RestoredFilesKeepTheirPermissionBits) {
  // Each mode gets its own backup, started that many seconds later, and its own root.
  for (const auto mode : {fs::perms(0750), fs::perms(0600), fs::perms(0644)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    fs::permissions(library.file_of(relative), mode);
    const fs::path root = out / ("restored-" + std::to_string(static_cast<int>(mode)));
    stage(backup(kStarted + std::chrono::seconds(static_cast<int>(mode))), root);
    EXPECT_EQ(fs::status(root / relative).permissions(), mode);
  }
}

// The marker escapes the quote, backslash and tab characters in JSON style and keeps bytes such as
// "ë" as they are. Each text must also parse back to the same root.
TEST(PendingMarker, ExactBytes) {
  struct Case {
    std::string root;
    std::string want;
  };
  const Case cases[] = {
      {"/Volumes/Archive/Restored",
       R"({"new_storage_root":"/Volumes/Archive/Restored","encrypted":false})"},
      {"/home/zoë/Bob's \"files\"",
       R"({"new_storage_root":"/home/zoë/Bob's \"files\"","encrypted":false})"},
      {"/a\\b\tc", R"({"new_storage_root":"/a\\b\tc","encrypted":false})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root);
    EXPECT_EQ(pending_marker_text(c.root, false), c.want);
    const auto parsed = app::parse_pending_marker(c.want);
    EXPECT_EQ(parsed.new_storage_root, c.root);
    EXPECT_EQ(parsed.encrypted, false);
  }
  EXPECT_EQ(app::parse_pending_marker(pending_marker_text("/r", true)).encrypted, true);
}

// Files the user already keeps in the target stay. Only a path the backup also holds is
// overwritten.
TEST_F(RestoreStaging, FolderThatHoldsFilesKeepsThemExceptThoseReplaced) {
  write_file(new_root / "keep.txt", "the user's own");
  write_file(new_root / relative, "an older copy");
  stage(backup_dir, new_root);
  EXPECT_EQ(read_file(new_root / "keep.txt"), "the user's own");
  EXPECT_EQ(read_file(new_root / relative), read_file(library.file_of(relative)));
}

// A new root on a drive of the FAT kind: two names it takes for one, or a
// name it changes, would leave a document reading another's bytes or no file.
TEST_F(RestoreStaging, NamesTheDriveCannotKeepApartStopTheRestoreNamingThem) {
  // Each case backs up files with names that a drive with the given rules would merge, change or
  // refuse. Staging onto such a drive must fail, naming every affected file and giving the reason.
  struct Case {
    std::string name;
    testing::DriveRules rules;
    std::vector<std::string> files;  // below the storage root, holding their own paths
    std::vector<std::string> named;
    std::string reason;
  };
  const Case cases[] = {
      {"accented names folded",
       testing::DriveRules().folding_case(),
       {"acme/Été.pdf", "acme/ÉTÉ.pdf"},
       {"files/acme/Été.pdf", "files/acme/ÉTÉ.pdf"},
       "its drive takes their names for one — restore aborted."},
      {"inbox names folded",
       testing::DriveRules().folding_case(),
       {"_inbox/Scan.pdf", "_inbox/scan.pdf"},
       {"files/_inbox/Scan.pdf", "files/_inbox/scan.pdf"},
       "its drive takes their names for one — restore aborted."},
      // GNOME's SMB mount of a Windows share: folded, and numbered per path.
      {"inbox names folded on a share without inode numbers",
       testing::DriveRules().folding_case().like_fuse_without_inodes(),
       {"_inbox/Invoice.pdf", "_inbox/INVOICE.pdf"},
       {"files/_inbox/Invoice.pdf", "files/_inbox/INVOICE.pdf"},
       "its drive takes their names for one — restore aborted."},
      {"trailing dot dropped",
       testing::DriveRules().dropping_trailing_dots(),
       {"acme/minutes."},
       {"files/acme/minutes."},
       "its drive changes that name — restore aborted."},
      {"refused character",
       testing::DriveRules().refusing(":"),
       {"acme/a:b.pdf"},
       {"files/acme/a:b.pdf"},
       "its drive cannot hold that name — restore aborted."},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each file holds its own path as its bytes, so a file that ended up reading another's bytes
    // would show.
    for (const auto& file : c.files) write_file(library.storage_root() / file, file);
    // ++run gives each case a later backup start and its own root.
    const fs::path with_names = backup(kStarted + seconds(++run));
    const fs::path root = out / ("on-drive-" + std::to_string(run));
    fs::create_directories(root);
    {
      // The drive's rules apply only inside this scope.
      testing::FatLikeDrive drive(root, c.rules);
      const std::string error = error_of([&] { stage(with_names, root); });
      for (const auto& name : c.named) EXPECT_NE(error.find(name), std::string::npos) << error;
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // A refused restore leaves no marker behind.
    EXPECT_FALSE(fs::exists(data_dir / "pending_restore.json"));
    // A file that landed under its own name holds its own bytes.
    for (const auto& file : c.files) {
      if (fs::exists(root / file)) {
        EXPECT_EQ(read_file(root / file), file);
      }
    }
    // Removed again, so later cases back up only their own names.
    for (const auto& file : c.files) fs::remove(library.storage_root() / file);
  }
}

// The shares of a small office as the new root: every file lands under its
// own name with its bytes, and nothing hidden stays beside it.
TEST_F(RestoreStaging, NetworkSharesTakeTheRestoredFilesUnderTheirOwnNames) {
  int share_number = 0;
  for (const auto& share : testing::network_shares()) {
    SCOPED_TRACE(share.name);
    const fs::path root = out / ("share-" + std::to_string(++share_number));
    fs::create_directories(root);
    {
      testing::FatLikeDrive drive(root, share.rules);
      stage(backup_dir, root);
    }
    EXPECT_EQ(read_file(root / relative), read_file(library.file_of(relative)));
    const fs::path folder = (root / relative).parent_path();
    // Exactly one entry in the document's folder: the document itself, with no hidden partial copy
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::exists(data_dir / "pending_restore.json"));
  }
}

// Files added to the backup folder but not listed in its manifest are never copied.
TEST_F(RestoreStaging, CopiesOnlyWhatTheManifestLists) {
  write_file(backup_dir / "files" / "slipped-in.pdf", "not verified");
  write_file(backup_dir / "files" / "acme" / "extra.pdf", "not verified");
  stage(backup_dir, new_root);
  EXPECT_FALSE(fs::exists(new_root / "slipped-in.pdf"));
  EXPECT_FALSE(fs::exists(new_root / "acme" / "extra.pdf"));
  EXPECT_TRUE(fs::exists(new_root / relative));
}

TEST_F(RestoreStaging, ListedIndexFilesAreNotRestored) {
  write_file(backup_dir / "files" / "acme" / ".vectors" / "index.bin", "index");
  write_file(backup_dir / "files" / "acme" / ".vectors.pdf", "a document");
  rewrite_manifest([](std::vector<ManifestEntry>& files) {
    // Each entry gives the path, the hash of the bytes and their size: "index" is 5 bytes and "a
    // document" is 10.
    files.push_back({"files/acme/.vectors/index.bin", sha256_of("index"), 5});
    files.push_back({"files/acme/.vectors.pdf", sha256_of("a document"), 10});
  });
  stage(backup_dir, new_root);
  EXPECT_FALSE(fs::exists(new_root / "acme" / ".vectors"));
  EXPECT_EQ(read_file(new_root / "acme" / ".vectors.pdf"), "a document");
}

// With the storage_root setting emptied, the backup holds no documents. Staging still creates an
// empty new root and stages the database.
TEST_F(RestoreStaging, BackupWithoutFilesRestoresAnEmptyRootAndTheDatabase) {
  db::execute(library.db(), "UPDATE settings SET value = '' WHERE key = 'storage_root'");
  const fs::path bare = backup(kStarted + 1s);
  stage(bare, new_root);
  EXPECT_TRUE(fs::is_directory(new_root));
  EXPECT_TRUE(fs::is_empty(new_root));
  EXPECT_EQ(read_file(data_dir / "pending_restore.db"), read_file(bare / "kestrova.db"));
}

// A second staging before a restart replaces the staged database and the marker.
TEST_F(RestoreStaging, SecondRestoreBeforeTheRestartWins) {
  library.add_archive("later");
  const fs::path second = backup(kStarted + 1s);
  stage(backup_dir, new_root);
  stage(second, out / "second-root");
  EXPECT_EQ(read_file(data_dir / "pending_restore.db"), read_file(second / "kestrova.db"));
  EXPECT_NE(read_file(second / "kestrova.db"), read_file(backup_dir / "kestrova.db"));
  EXPECT_EQ(app::parse_pending_marker(marker()).new_storage_root, (out / "second-root").string());
  EXPECT_TRUE(fs::exists(new_root / relative));  // the first restore's documents stay
}

// Removing meta.json makes one file missing, and editing the document makes one mismatched. The
// refusal comes before anything is written, so the other root is not created and the earlier
// marker stays as it was.
TEST_F(RestoreStaging, FailedVerificationWritesNothing) {
  stage(backup_dir, new_root);
  const std::string staged_marker = marker();
  fs::remove(backup_dir / "meta.json");
  write_file(backup_dir / "files" / relative, "edited");
  EXPECT_EQ(error_of([&] { stage(backup_dir, out / "other-root"); }),
            "Backup verification failed (1 mismatched, 1 missing) — restore aborted");
  EXPECT_FALSE(fs::exists(out / "other-root"));
  EXPECT_EQ(marker(), staged_marker);
}

// After a failed stage, no marker is left, so none can point at a staged database that was never
// replaced.
TEST_F(RestoreStaging, FailedStagingLeavesNoMarkerOfAnEarlierRestore) {
  stage(backup_dir, new_root);
  // The staged database cannot be replaced: a non-empty folder stands in its place.
  fs::remove(data_dir / "pending_restore.db");
  write_file(data_dir / "pending_restore.db" / "occupied", "x");
  EXPECT_NE(error_of([&] { stage(backup_dir, out / "second-root"); }), "");
  EXPECT_FALSE(fs::exists(data_dir / "pending_restore.json"));
}

// A restore that runs out of room on the new root's disk leaves what it
// copied so far; the next start clears it, whatever restore came before.
TEST_F(RestoreStaging, StartClearsEveryRestoreThatFailedOnAFullDisk) {
  // A document of 1 << 20 bytes (1 MiB) makes the large backup bigger than the 256 << 10 byte (256
  // KiB) disk.
  write_file(library.file_of("acme/zz-scan.pdf"), std::string(1 << 20, 's'));
  const fs::path large = backup(kStarted + 1s);
  struct Case {
    std::string name;
    bool first_staged;  // else the first restore fails on the full disk too
  };
  const Case cases[] = {{"after a staged restore", true}, {"after a failed restore", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path here = out / c.name;
    const fs::path data = here / "app-data";
    const fs::path disk = here / "small-disk";
    fs::create_directories(disk);
    const auto small = testing::ScopedMount::small_disk(disk, 256 << 10);
    // Skipped where a small disk cannot be mounted.
    if (!small.unavailable().empty()) GTEST_SKIP() << small.unavailable();
    // A first restore meant to succeed goes outside the small disk. One meant to fail goes onto
    // it.
    const fs::path first_root = c.first_staged ? here / "first" : disk / "first";

    const std::string first_error = error_of([&] {
      restore_stage_task(c.first_staged ? backup_dir : large, first_root.string(), data);
    });
    EXPECT_EQ(first_error.empty(), c.first_staged) << first_error;
    EXPECT_EQ(error_of([&] { restore_stage_task(large, (disk / "second").string(), data); }),
              "No space left on device (os error 28)");
    // The restore that failed leaves its partial root on disk until the sweep.
    EXPECT_TRUE(fs::exists(disk / "second"));

    // The sweep removes the roots of failed restores. It keeps a staged root, its documents and
    // its marker.
    sweep_unfinished_restore(data);
    EXPECT_FALSE(fs::exists(disk / "second"));
    EXPECT_EQ(fs::exists(first_root), c.first_staged);
    EXPECT_EQ(fs::exists(first_root / relative), c.first_staged);
    EXPECT_EQ(fs::exists(data / "pending_restore.json"), c.first_staged);
    if (c.first_staged) {
      EXPECT_EQ(
          app::parse_pending_marker(read_file(data / "pending_restore.json")).new_storage_root,
          first_root.string());
    }
  }
}

// A manifest that does not list the database is refused before the root or the data folder is
// created.
TEST_F(RestoreStaging, BackupWhoseManifestListsNoDatabaseIsRefused) {
  struct Case {
    const char* name;
    std::function<void(std::vector<ManifestEntry>&)> change;
  };
  const Case cases[] = {
      {"documents only",
       [](auto& files) { std::erase_if(files, [](auto& e) { return e.path == "kestrova.db"; }); }},
      {"empty list", [](auto& files) { files.clear(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rewrite_manifest(c.change);
    EXPECT_EQ(error_of([&] { stage(backup_dir, new_root); }),
              "The backup's manifest does not list kestrova.db — restore aborted");
    EXPECT_FALSE(fs::exists(new_root));
    EXPECT_FALSE(fs::exists(data_dir));
  }
}

// Each backup verifies file by file against its manifest, but cannot take
// the library's place; nothing is copied or staged.
TEST_F(RestoreStaging, BackupThatCannotTakeTheLibrarysPlaceIsRefused) {
  // Relists a file with the hash and size of its current bytes, so the spoiled file passes the
  // manifest check and the refusal has to come from a later check.
  const auto list_as_it_is = [&](const std::string& path) {
    const std::string bytes = read_file(backup_dir / path);
    rewrite_manifest([&](std::vector<ManifestEntry>& files) {
      for (auto& entry : files)
        if (entry.path == path) entry = {path, sha256_of(bytes), bytes.size()};
    });
  };
  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::string want;
  };
  const Case cases[] = {
      {"a database of noise",
       [&] {
         std::string noise(64 << 10, '\0');
         // Fills the file with shifting bytes so that it cannot pass as a database.
         for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 7919 >> 3);
         write_file(backup_dir / "kestrova.db", noise);
         list_as_it_is("kestrova.db");
       },
       "The backup's kestrova.db is not a Kestrova library (the manifest lists a plain library, "
       "but the file is not one) — restore aborted"},
      {"a database of another program",
       [&] {
         fs::remove(backup_dir / "kestrova.db");
         db::Db other = db::open_db((backup_dir / "kestrova.db").string(), std::nullopt);
         other.exec("CREATE TABLE notes (body TEXT)");
         // Replacing the handle with an empty Db lets go of the file before it is read and hashed.
         other = db::Db();
         list_as_it_is("kestrova.db");
       },
       "The backup's kestrova.db is not a Kestrova library (it lacks the library's tables: "
       "archives, documents, archive_documents, settings) — restore aborted"},
      {"a document that is a link out of the backup",
       [&] {
         const fs::path listed = backup_dir / "files" / relative;
         fs::rename(listed, out / "outside.pdf");
         // The listed path becomes a link to the same bytes outside the backup. It still counts as
         // mismatched, although the bytes it reaches match.
         fs::create_symlink(out / "outside.pdf", listed);
       },
       "Backup verification failed (1 mismatched, 0 missing) — restore aborted"},
  };
  // Saved so that every case starts from the backup as the writer made it.
  const std::string pristine_db = read_file(backup_dir / "kestrova.db");
  const std::string pristine_manifest = read_file(backup_dir / "manifest.json");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    EXPECT_EQ(error_of([&] { stage(backup_dir, new_root); }), c.want);
    EXPECT_FALSE(fs::exists(new_root));
    EXPECT_FALSE(fs::exists(data_dir / "pending_restore.db"));
    EXPECT_FALSE(fs::exists(data_dir / "pending_restore.json"));
    // Back as the writer left it, for the next case.
    write_file(backup_dir / "kestrova.db", pristine_db);
    write_file(backup_dir / "manifest.json", pristine_manifest);
  }
}

// The first restore is held once its database is staged, before its marker:
// one started then would leave that database with its own marker.
TEST_F(RestoreStaging, OneRestoreAtATime) {
  // A second backup with one more archive, so its database differs from the first.
  library.add_archive("later");
  const fs::path second = backup(kStarted + 1s);
  std::string second_error = "(not started)";
  // At "database-staged" the hook clears itself first, so the nested restore cannot enter it
  // again. It then tries the second restore, which must be refused while the first one holds.
  set_restore_step_hook([&](std::string_view step) {
    if (step != "database-staged") return;
    set_restore_step_hook(nullptr);
    second_error = error_of([&] { stage(second, out / "second-root"); });
  });
  stage(backup_dir, new_root);
  // Cleared again in case the step never fired, so later tests run without a hook.
  set_restore_step_hook(nullptr);
  EXPECT_EQ(second_error, kRestoreRunningText);
  EXPECT_EQ(read_file(data_dir / "pending_restore.db"), read_file(backup_dir / "kestrova.db"));
  EXPECT_EQ(app::parse_pending_marker(marker()).new_storage_root, new_root.string());
  EXPECT_FALSE(fs::exists(out / "second-root"));
  // Once it is done, the next restore runs.
  stage(second, out / "second-root");
  EXPECT_EQ(read_file(data_dir / "pending_restore.db"), read_file(second / "kestrova.db"));
}

// A folder without manifest.json is not taken for a backup at all.
TEST_F(RestoreStaging, NotABackupIsRefusedWithTheCheckText) {
  fs::remove(backup_dir / "manifest.json");
  EXPECT_EQ(error_of([&] { stage(backup_dir, new_root); }), kNotABackupText);
  EXPECT_FALSE(fs::exists(new_root));
}

// Paths that reach the current root are refused as the same root: a trailing slash, "." and ".."
// parts, a doubled slash, or a symlink. A subfolder of the root is accepted, as is any path when
// the current root is empty or unreadable. Paths inside the backup, relative or empty paths, and
// system folders are refused, each with its own text.
TEST(NewRoot, RefusesTheCurrentRootTheBackupRelativePathsAndSystemFolders) {
  TempDir dir;
  const fs::path root = dir / "storage";
  const fs::path backup = dir / "Kestrova-Backup-20240305-140000";
  fs::create_directories(root);
  fs::create_directories(backup);
  fs::create_symlink(root, dir / "link-to-storage");
  constexpr const char* kSameRoot =
      "Choose a NEW, empty folder to restore into (not the current storage location).";
  constexpr const char* kInBackup = "Choose a folder outside the backup folder to restore into.";
  constexpr const char* kSystemFolder =
      "Choose a folder of your own to restore into, not a folder of the operating system.";
  struct Case {
    std::string new_root;
    std::optional<std::string> storage_root;
    std::string want;  // empty: accepted
  };
  const std::string r = root.string();
  const Case cases[] = {
      {r, r, kSameRoot},
      {r + "/", r, kSameRoot},
      {(dir / "." / "storage" / ".").string(), r, kSameRoot},
      {dir.path().string() + "//storage", r, kSameRoot},
      {(dir / "x" / ".." / "storage").string(), r, kSameRoot},
      {(dir / "link-to-storage").string(), r, kSameRoot},
      {r, r + "/", kSameRoot},
      {r + "/sub", r, ""},
      {(dir / "fresh").string(), r, ""},
      {r, std::string(""), ""},
      {r, std::nullopt, ""},
      {backup.string(), r, kInBackup},
      {(backup / "files").string(), std::nullopt, kInBackup},
      {"restored", r, "Storage root is not an absolute path; refusing to restore a backup into it"},
      {"", r, "Storage root is not set; refusing to restore a backup into it"},
      {"/", r, kSystemFolder},
      {"/etc", r, kSystemFolder},
      {"/usr/bin", std::nullopt, kSystemFolder},
      {"/proc/self", r, kSystemFolder},
  };
  for (const auto& c : cases) {
    // value_or is used only to label the trace when the current root is unreadable.
    SCOPED_TRACE("'" + c.new_root + "' over '" + c.storage_root.value_or("(unreadable)") + "'");
    EXPECT_EQ(error_of([&] { refuse_unsafe_new_root(c.new_root, c.storage_root, backup); }),
              c.want);
  }
}

// What a kill in the middle of a restore leaves: its record, part of the
// documents in the new root, a hidden partial copy, and no marker.
TEST(UnfinishedRestore, StartClearsWhatOnlyTheCutRestoreMade) {
  struct Case {
    const char* name;
    const char* how_made;  // "created" or "existing"
    bool marker_written;
    bool root_stays, users_file_stays, partial_copy_stays;
  };
  // Without a marker, a root the restore created goes entirely. A root that existed before keeps
  // the user's file but loses the partial copies. Once the marker was written, everything stays.
  // The record is removed in every case.
  const Case cases[] = {
      {"root the restore created", "created", false, false, false, false},
      {"root that held the user's files", "existing", false, true, true, false},
      {"restore whose marker was written", "created", true, true, true, true},
  };
  // A hidden name ending in .part, as a copy still in progress would have.
  const std::string partial = ".0b6f1a52-7c2e-4a4b-9d7e-2f0e8c9a1b3d.part";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path data = dir / "data";
    const fs::path root = dir / "restored";
    write_file(root / "acme" / "lease.pdf", "copied before the kill");
    write_file(root / "acme" / partial, "half a copy");
    write_file(root / "mine.txt", "the user's own");
    write_file(data / partial, "half the staged database");
    // The record holds, on its first line, whether the root was created or already existed, and
    // the root's path on the second.
    write_file(data / std::string(kUnfinishedRestoreRecord),
               std::string(c.how_made) + "\n" + root.string());
    if (c.marker_written) write_file(data / std::string(kPendingRestoreMarker), "{}");

    sweep_unfinished_restore(data);

    EXPECT_EQ(fs::exists(root), c.root_stays);
    EXPECT_EQ(fs::exists(root / "mine.txt"), c.users_file_stays);
    EXPECT_EQ(fs::exists(root / "acme" / partial), c.partial_copy_stays);
    EXPECT_EQ(fs::exists(data / partial), c.partial_copy_stays);
    EXPECT_FALSE(fs::exists(data / std::string(kUnfinishedRestoreRecord)));
  }
}

}  // namespace
}  // namespace kestrova::services
