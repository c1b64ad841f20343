/*
 * Checks write_backup, which copies a library's database, a meta.json holding its settings and its
 * stored files under files/ into a new folder named from the start time in UTC, alongside a
 * manifest. The BackupWriter fixture sets the zone to UTC, makes a test library with a connection
 * to it and an output directory, and its backup() passes app version "1.1.6" and kStarted unless
 * told otherwise. Tests cover what is listed, naming and stamping, refused destinations and absent
 * storage, where nothing is made and last_backup_at stays unset. They also cover backups racing
 * imports and purges through the callback that write_backup takes last, sweeping of abandoned
 * hidden ".part" folders, UnfinishedBackup's hidden-until-finished folder, and encryption of the
 * copy.
 */
#include "services/backup_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "db/connection.h"
#include "db/database_file.h"
#include "db/encryption.h"
#include "db/queries/document_import.h"
#include "db/queries/trash_queries.h"
#include "db/schema.h"
#include "services/backup_verifier.h"
#include "services/unfinished_backup.h"
#include "support/holder_records.h"
#include "support/scoped_time_zone.h"
#include "support/temp_dir.h"
#include "support/test_library.h"
#include "support/thrown_text.h"

namespace kestrova::services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::error_of;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// 2024-03-05 14:07:09.250 UTC
const Clock::time_point kStarted = sys_days{2024y / March / 5} + 14h + 7min + 9s + 250ms;
// kStarted's name to the second in UTC, with a Z. The 250 ms are dropped, so two starts within one
// second collide.
constexpr const char* kFolderName = "Kestrova-Backup-20240305-140709Z";

// Keeps manifest order, which the tests expect to be sorted by path.
std::vector<std::string> paths_of(const BackupManifest& manifest) {
  std::vector<std::string> paths;
  for (const auto& entry : manifest.files) paths.push_back(entry.path);
  return paths;
}

class BackupWriter : public ::testing::Test {
 protected:
  BackupResult backup(const fs::path& parent, Clock::time_point started = kStarted) {
    // Uses the fixture's shared connection. Two calls with the same started value aim at the same
    // folder name.
    return write_backup(db, parent.string(), "1.1.6", started);
  }

  void set_storage_root(const std::string& root) {
    db::execute(library.db(), "UPDATE settings SET value = ?1 WHERE key = 'storage_root'", root);
  }

  // Returns nullopt when no row exists. Failure tests use this to show last_backup_at was never
  // written.
  std::optional<std::string> setting(const std::string& key) {
    db::Statement st(library.db(), "SELECT value FROM settings WHERE key = ?1");
    st.bind(1, key);
    if (!st.step()) return std::nullopt;
    return st.text(0);
  }

  // Declared first, so UTC is in effect before the library and its connection are built.
  testing::ScopedTimeZone zone{"UTC0"};
  testing::TestLibrary library;
  db::DbConnection db{library.open_connection()};
  TempDir out;
};

TEST_F(BackupWriter, WritesTheDatabaseSettingsFilesAndManifest) {
  library.add_archive("acme");
  const std::string relative = library.add_document("acme", "lease");
  // Written under .vectors, which the backup leaves out.
  write_file(library.storage_root() / ".vectors" / "index.bin", "rebuilt on demand");

  const BackupResult result = backup(out.path());

  const fs::path folder = out / kFolderName;
  EXPECT_EQ(result.backup_dir, folder.string());
  EXPECT_EQ(result.created_at, "2024-03-05T14:07:09.250+00:00");
  EXPECT_FALSE(result.encrypted);
  const BackupManifest manifest = read_backup_manifest(folder);
  EXPECT_EQ(paths_of(manifest),
            (std::vector<std::string>{"files/" + relative, "kestrova.db", "meta.json"}));
  EXPECT_EQ(manifest.app_version, "1.1.6");
  EXPECT_EQ(manifest.created_at, result.created_at);
  EXPECT_EQ(result.file_count, 3u);
  // total_bytes is the sum of the three listed files' sizes.
  EXPECT_EQ(result.total_bytes, fs::file_size(folder / "kestrova.db") +
                                    fs::file_size(folder / "meta.json") +
                                    fs::file_size(library.file_of(relative)));
  EXPECT_TRUE(check_backup_files(folder, manifest).ok);
  EXPECT_EQ(read_file(folder / "files" / relative), read_file(library.file_of(relative)));
  EXPECT_TRUE(fs::is_directory(folder / "files" / "acme"));
  EXPECT_FALSE(fs::exists(folder / "files" / ".vectors"));
  // meta.json records the storage root's absolute path.
  EXPECT_NE(read_file(folder / "meta.json").find(library.storage_root().string()),
            std::string::npos);
  EXPECT_EQ(setting("last_backup_at"), result.created_at);

  // The copy of a plain library opens without a key and holds the added document.
  const db::Db copy = db::open_db((folder / "kestrova.db").string(), std::nullopt);
  EXPECT_EQ(db::query_one(copy, "SELECT filename FROM documents WHERE id = 'lease'",
                          [](const db::Statement& st) { return st.text(0); }),
            "lease.pdf");
}

TEST_F(BackupWriter, ReplyKeysInOrder) {
  // OrderedJson keeps insertion order, so this pins the reply's key order.
  const OrderedJson reply = backup(out.path()).to_json();
  std::vector<std::string> keys;
  for (const auto& [key, value] : reply.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"backupDir", "fileCount", "totalBytes", "createdAt",
                                            "encrypted", "damaged", "damagedFiles", "missing",
                                            "missingFiles"}));
}

TEST_F(BackupWriter, FolderIsNamedAndStampedInUtcWhateverTheZone) {
  for (const char* zone : {testing::kZoneAheadOfUtc, testing::kZoneBehindUtc}) {
    SCOPED_TRACE(zone);
    testing::ScopedTimeZone zone_of_case(zone);
    // Each zone writes into its own parent, because the same kStarted would otherwise give the
    // same folder name and be refused.
    const BackupResult result = backup(out / zone);
    EXPECT_EQ(fs::path(result.backup_dir).filename(), kFolderName);
    EXPECT_EQ(result.created_at, "2024-03-05T14:07:09.250+00:00");
  }
}

TEST(BackupFolderName, KeepsItsYearPastTheNanosecondClockRange) {
  testing::ScopedTimeZone utc("UTC0");
  // A 64-bit nanosecond count from 1970 ends in 2262, yet the name for 2300 must still carry its
  // year.
  EXPECT_EQ(backup_folder_name(sys_days{2300y / March / 29} + 8h + 30min + 5s),
            "Kestrova-Backup-23000329-083005Z");
}

TEST_F(BackupWriter, NamesTheStoredFilesThatNoLongerMatchTheLibrarysHash) {
  library.add_archive("acme");
  const std::string damaged = library.add_document("acme", "lease");
  const std::string healthy = library.add_document("acme", "deed");
  const std::string was = read_file(library.file_of(damaged));
  std::string bytes = was;
  // Overwrites 11 bytes in the middle, so the file no longer matches the hash that the library
  // recorded for it.
  bytes.replace(bytes.size() / 2, 11, "XXXXXXXXXXX");
  write_file(library.file_of(damaged), bytes);

  const BackupResult result = backup(out.path());

  const std::vector<std::string> named{"files/" + damaged};
  EXPECT_EQ(result.damaged, named);
  EXPECT_EQ(result.to_json()["damaged"], OrderedJson(named));
  const fs::path folder = result.backup_dir;
  EXPECT_EQ(read_file(folder / "files" / damaged), bytes) << "the copy is what the disk held";
  const BackupVerifyReport report = verify_backup_dir(folder);
  EXPECT_FALSE(report.ok);
  EXPECT_EQ(report.damaged, named);
  // intact() means the folder matches its manifest, while ok is also false when the copied bytes
  // were already damaged.
  EXPECT_TRUE(report.intact()) << "the folder holds what its manifest lists";
  EXPECT_EQ(report.to_json()["damaged"], OrderedJson(named));
  EXPECT_EQ(read_file(folder / "files" / healthy), read_file(library.file_of(healthy)));

  ASSERT_EQ(result.damaged_files.size(), 1u);
  EXPECT_EQ(result.to_json()["damagedFiles"][0],
            OrderedJson({{"path", named[0]}, {"archiveName", "acme"}, {"fileName", "lease.pdf"}}));

  // Mended in the library, the next backup is whole again.
  write_file(library.file_of(damaged), was);
  // A separate parent, since kStarted is reused and the same folder name would be refused.
  const BackupResult next = backup(out / "next");
  EXPECT_EQ(next.damaged, std::vector<std::string>{});
  EXPECT_TRUE(next.damaged_files.empty());
  EXPECT_TRUE(verify_backup_dir(next.backup_dir).ok);
}

TEST_F(BackupWriter, SecondBackupOfTheSameSecondIsRefusedAndLeavesTheFirst) {
  backup(out.path());
  const fs::path folder = out / kFolderName;
  const std::string manifest = read_file(folder / "manifest.json");
  library.add_archive("later");
  // Half a second later falls in the same second, so it maps to the same folder name.
  EXPECT_EQ(error_of([&] { backup(out.path(), kStarted + 500ms); }),
            "Backup target already exists: " + folder.string());
  EXPECT_EQ(read_file(folder / "manifest.json"), manifest);
  EXPECT_TRUE(check_backup_files(folder, read_backup_manifest(folder)).ok);
}

TEST_F(BackupWriter, MissingParentFoldersAreCreated) {
  const fs::path parent = out / "not" / "there" / "yet";
  const BackupResult result = backup(parent);
  EXPECT_TRUE(fs::exists(parent / kFolderName / "manifest.json"));
  EXPECT_EQ(result.backup_dir, (parent / kFolderName).string());
}

TEST_F(BackupWriter, WithoutAStorageTreeOnlyTheDatabaseAndSettingsAreListed) {
  const std::string cases[] = {"", "relative/root"};
  int second = 0;
  for (const auto& root : cases) {
    SCOPED_TRACE("storage root '" + root + "'");
    set_storage_root(root);
    // Each case takes its own second, so folder names never collide. Both an empty root and a
    // relative one yield no files/ folder.
    const BackupResult result = backup(out.path(), kStarted + seconds(++second));
    EXPECT_EQ(result.file_count, 2u);
    EXPECT_FALSE(fs::exists(fs::path(result.backup_dir) / "files"));
    EXPECT_EQ(paths_of(read_backup_manifest(result.backup_dir)),
              (std::vector<std::string>{"kestrova.db", "meta.json"}));
  }
}

// Whole-looking but without a single document, such a backup would be
// trusted until the day it is restored.
TEST_F(BackupWriter, AbsentStorageFolderFailsBeforeAnythingIsWritten) {
  library.add_archive("acme");
  library.add_document("acme", "lease");
  const fs::path root = library.storage_root();
  // The root is moved away, so the setting now points at nothing.
  fs::rename(root, out / "unplugged");
  EXPECT_EQ(error_of([&] { backup(out / "backups"); }),
            "The storage folder " + root.string() + " is not available: is its drive connected?");
  // Neither the parent folder is created nor the missing storage root remade.
  EXPECT_FALSE(fs::exists(out / "backups"));
  EXPECT_FALSE(fs::exists(root));
  EXPECT_EQ(setting("last_backup_at"), std::nullopt);
}

TEST_F(BackupWriter, MissingStorageRootSettingFailsWithTheDatabaseText) {
  db::execute(library.db(), "DELETE FROM settings WHERE key = 'storage_root'");
  // The database layer's own message passes through unchanged, and out stays empty.
  EXPECT_EQ(error_of([&] { backup(out.path()); }), "Query returned no rows");
  EXPECT_TRUE(fs::is_empty(out.path()));
}

TEST_F(BackupWriter, RefusesAFolderInsideTheStorageRoot) {
  const fs::path root = library.storage_root();
  fs::create_directories(root / "sub");
  fs::create_symlink(root / "sub", out / "link-into-storage");
  // Covers the root itself, a path under it that does not exist yet, a link from outside into it,
  // and a ".." path that resolves back to it.
  const fs::path cases[] = {root, root / "sub" / "deeper", out / "link-into-storage",
                            root / ".." / root.filename()};
  for (const auto& parent : cases) {
    SCOPED_TRACE(parent.string());
    const std::string error = error_of([&] { backup(parent); });
    EXPECT_TRUE(error.starts_with("Choose a backup folder outside the storage location")) << error;
    EXPECT_FALSE(fs::exists(parent / kFolderName));
  }
  EXPECT_EQ(setting("last_backup_at"), std::nullopt);
}

TEST_F(BackupWriter, StorageFileNamedManifestIsListedUnderFiles) {
  // A user file named manifest.json lands under files/, apart from the backup's own manifest.json.
  write_file(library.storage_root() / "manifest.json", "the user's own");
  const BackupResult result = backup(out.path());
  EXPECT_EQ(paths_of(read_backup_manifest(result.backup_dir)),
            (std::vector<std::string>{"files/manifest.json", "kestrova.db", "meta.json"}));
}

TEST_F(BackupWriter, QuoteInTheDestinationPath) {
  const fs::path parent = out / "Bob's \"backups\"";
  const BackupResult result = backup(parent);
  const fs::path copy = parent / kFolderName / "kestrova.db";
  EXPECT_EQ(result.backup_dir, (parent / kFolderName).string());
  EXPECT_FALSE(db::is_db_file_encrypted(copy));
  // Quotes in the path still yield a plain copy that opens with the empty key.
  EXPECT_TRUE(db::open_db_if_key_fits(copy.string(), "").has_value());
}

TEST_F(BackupWriter, RelativeParentIsRefusedBeforeAnythingIsMade) {
  // Relative parents would resolve inside out, so the empty-folder check below would see anything
  // they made.
  const testing::WorkingFolder here(out.path());
  const std::string cases[] = {"", "backups", "./backups", "../backups"};
  for (const auto& parent : cases) {
    SCOPED_TRACE("parent '" + parent + "'");
    EXPECT_EQ(error_of([&] { backup(parent); }),
              "The backup folder must be an absolute path: " + parent);
  }
  EXPECT_TRUE(fs::is_empty(out.path()));
  EXPECT_EQ(setting("last_backup_at"), std::nullopt);
}

// Files come and go while a backup copies the tree: each backup taken while
// imports run succeeds and verifies, and holds no import's half-made copy.
TEST_F(BackupWriter, BackupsWhileImportsRunAllSucceedAndVerify) {
  library.add_archive("acme");
  TempDir sources;
  std::atomic<bool> stop{false};
  std::atomic<int> imported{0};
  const auto import_until_stopped = [&](int importer) {
    // Seeded by importer number, so each importer makes the same sizes on every run.
    std::mt19937 random(static_cast<unsigned>(importer));
    for (int n = 0; !stop; ++n) {
      const fs::path source = sources / (std::to_string(importer) + "-" + std::to_string(n));
      // Between 65,536 and 327,679 bytes. The prefix written over the first 24 bytes makes every
      // source distinct.
      std::string bytes(64 * 1024 + random() % (256 * 1024), 'x');
      bytes.replace(0, 24, std::to_string(importer) + "/" + std::to_string(n) + "/");
      write_file(source, bytes);
      // Imports go through the same DbConnection that the backups use.
      db.with([&](db::Db& conn) {
        db::import_file_into_archive(conn, {"acme", source.string(), "scan.pdf", std::nullopt},
                                     library.storage_root().string());
      });
      ++imported;
    }
  };
  std::vector<std::thread> importers;
  for (int i = 0; i < 2; ++i) importers.emplace_back(import_until_stopped, i);

  constexpr int kRounds = 8;
  std::vector<std::string> failures;
  for (int round = 0; round < kRounds; ++round) {
    const int before = imported;
    // Each backup overlaps imports: it starts only once another has landed.
    while (imported == before) std::this_thread::yield();
    try {
      // Each round takes its own second, so the rounds make eight distinct folders.
      const BackupResult result = backup(out.path(), kStarted + seconds(round));
      const auto report =
          check_backup_files(result.backup_dir, read_backup_manifest(result.backup_dir));
      if (!report.ok) failures.push_back("round " + std::to_string(round) + " does not verify");
      for (const auto& entry : read_backup_manifest(result.backup_dir).files)
        if (entry.path.ends_with(".part")) failures.push_back("half-made copy " + entry.path);
    } catch (const Error& e) {
      failures.push_back("round " + std::to_string(round) + ": " + e.what());
    }
  }
  stop = true;
  // Join only after stop, since each importer loops until it sees stop.
  for (auto& importer : importers) importer.join();
  EXPECT_EQ(failures, std::vector<std::string>{});
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(out.path()))
    left.push_back(entry.path().filename().string());
  // directory_iterator lists hidden entries too, so eight entries means no ".part" folder was left
  // behind.
  EXPECT_EQ(left.size(), static_cast<size_t>(kRounds)) << ::testing::PrintToString(left);
}

// The purges run in the moment between the database's copy and the files'
// copy, where they would delete files the copied database still names. The
// copy holds them all, and the purged files go once it ends, also when the
// backup fails.
TEST_F(BackupWriter, FilesPurgedWhileTheTreeIsCopiedAreInTheBackupAndGoAfter) {
  struct Case {
    std::string_view name;
    bool fails_after_purges;
  };
  const Case cases[] = {{"whole backup", false}, {"failed backup", true}};
  library.add_archive("acme");
  TempDir sources;
  int second = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> purged_files;
    for (int i = 0; i < 6; ++i) {
      const fs::path source = sources / (std::string(c.name) + std::to_string(i) + ".pdf");
      // Each document is 2 << 20 = 2,097,152 bytes and begins with its own file name, so no two
      // are alike.
      std::string bytes(2 << 20, static_cast<char>('a' + i));
      write_file(source,
                 bytes.replace(0, source.filename().string().size(), source.filename().string()));
      const db::Document document = db.with([&](db::Db& conn) {
        return db::import_file_into_archive(conn, {"acme", source.string(), {}, {}},
                                            library.storage_root().string());
      });
      // Trashed but not purged, so the database copied before purge_all still names all six.
      db.with([&](db::Db& conn) { db::trash_document(conn, document.id); });
      purged_files.push_back(document.relative_path);
    }
    // Runs as write_backup's callback. It empties the trash, and in the failing case it then
    // throws ENOSPC so the backup ends in an IoError after the purges.
    const auto purge_all = [&] {
      const uint32_t purged = db.with(
          [&](db::Db& conn) { return db::empty_trash(conn, library.storage_root().string()); });
      EXPECT_EQ(purged, 6u);
      if (c.fails_after_purges) throw IoError::from_errno(ENOSPC);
    };

    const fs::path parent = out / std::string(c.name);
    std::optional<BackupResult> result;
    try {
      result = write_backup(db, parent.string(), "1.1.6", kStarted + seconds(++second), purge_all);
    } catch (const IoError&) {
      // A failed backup leaves no folder under its final name.
      EXPECT_FALSE(fs::exists(parent / kFolderName));
    }
    EXPECT_EQ(result.has_value(), !c.fails_after_purges);
    if (result) {
      const BackupManifest manifest = read_backup_manifest(result->backup_dir);
      EXPECT_TRUE(check_backup_files(result->backup_dir, manifest).ok);
      EXPECT_TRUE(result->damaged.empty());
      const std::vector<std::string> listed = paths_of(manifest);
      const db::Db copy = db::open_db((fs::path(result->backup_dir) / "kestrova.db").string(), {});
      const auto named = db::query_all(copy, "SELECT relative_path FROM documents",
                                       [](const db::Statement& st) { return st.text(0); });
      // The copied database names all six trashed documents, and each must be among the backup's
      // listed files.
      EXPECT_EQ(named.size(), purged_files.size());
      for (const auto& path : named) {
        EXPECT_NE(std::ranges::find(listed, "files/" + path), listed.end())
            << path << " is named by the backup's database but not in its files";
      }
    }
    // Whether the backup succeeded or failed, the purged files are gone from the library once it
    // ends.
    for (const auto& path : purged_files)
      EXPECT_FALSE(fs::exists(library.file_of(path))) << path << " outlived its purge";
    // No purge_removals rows remain once the backup ends.
    EXPECT_EQ(library.scalar("SELECT count(*) FROM purge_removals"), "0");
    EXPECT_EQ(library.scalar("SELECT count(*) FROM documents"), "0");
  }
}

TEST_F(BackupWriter, RunSweepsTheHiddenFolderOfAKilledBackupButNotOneBeingWritten) {
  // As a kill leaves it: hidden, never renamed, its writer's lock gone with the
  // process; named in UTC, or in local time by an older version.
  const fs::path killed = out / ".Kestrova-Backup-20240101-000000Z.part";
  const fs::path killed_by_older = out / ".Kestrova-Backup-20231231-230000.part";
  write_file(killed / "kestrova.db", "half a copy");
  write_file(killed_by_older / "kestrova.db", "half a copy");
  // Without a record naming their writer, only their age tells that they are abandoned.
  testing::make_old(killed, 1h);
  testing::make_old(killed_by_older, 1h);
  // Named like ours but not in our form, or a folder of the user's: left alone.
  const fs::path lookalike = out / ".Kestrova-Backup-notes.part";
  const fs::path finished = out / "Kestrova-Backup-20240101-000000";
  fs::create_directories(lookalike);
  fs::create_directories(finished);
  // A live UnfinishedBackup stands for a backup still being written, so the sweep must leave its
  // hidden folder alone.
  const UnfinishedBackup writing(out / "Kestrova-Backup-20240202-000000");
  write_file(writing.path() / "kestrova.db", "being written");

  // The sweep runs as part of this backup, before the checks below.
  backup(out.path());

  EXPECT_FALSE(fs::exists(killed));
  EXPECT_FALSE(fs::exists(killed_by_older));
  EXPECT_TRUE(fs::exists(writing.path() / "kestrova.db"));
  EXPECT_TRUE(fs::exists(lookalike));
  EXPECT_TRUE(fs::exists(finished));
  EXPECT_TRUE(fs::exists(out / kFolderName / "manifest.json"));
}

// Two computers back up into one folder on a share, and neither sees the
// other's flock: a partial backup goes only once its writer is provably gone.
TEST_F(BackupWriter, RunSweepsOnlyThePartialBackupsWhoseWriterIsProvablyGone) {
  // This process's identity with the pid of an ended process, so its record names a writer that is
  // provably dead on this computer.
  platform::HolderIdentity killed_here = platform::HolderIdentity::of_this_process();
  killed_here.pid = testing::pid_of_an_ended_process();
  // Leaves a holder record in the folder, aged by `age`.
  const auto writer = [](platform::HolderIdentity who, std::chrono::seconds age) {
    return [who, age](const fs::path& folder) {
      testing::write_holder_record(folder / "kestrova.holder", who, age);
    };
  };
  // No record, only the folder's age.
  const auto no_writer = [](std::chrono::seconds age) {
    return [age](const fs::path& folder) { testing::make_old(folder, age); };
  };
  struct Case {
    std::string_view name;
    std::function<void(const fs::path&)> leave;
    bool swept;
  };
  const Case cases[] = {
      {"another computer's, being written", writer(testing::another_computer("office-pc"), 2s),
       false},
      {"another computer's, its heartbeat stopped long ago",
       writer(testing::another_computer("office-pc"), 10min), true},
      {"this computer's, its writer killed", writer(killed_here, 2s), true},
      {"without a record, changed just now", no_writer(2s), false},
      {"without a record, unchanged for long", no_writer(10min), true},
  };
  std::vector<fs::path> folders;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Dates run from 20240101 to 20240105, one hidden ".part" folder per case.
    folders.push_back(out / (".Kestrova-Backup-2024010" + std::to_string(i + 1) + "-000000Z.part"));
    write_file(folders[i] / "kestrova.db", "half a copy");
    cases[i].leave(folders[i]);
  }

  backup(out.path());

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(!fs::exists(folders[i]), cases[i].swept);
  }
  EXPECT_TRUE(fs::exists(out / kFolderName / "manifest.json"));
}

TEST_F(BackupWriter, ABackupWhoseFolderIsRemovedWhileItIsWrittenSaysSo) {
  library.add_archive("acme");
  library.add_document("acme", "lease");
  // The hidden name that write_backup writes into before it renames to kFolderName.
  const fs::path hidden = out / ("." + std::string(kFolderName) + ".part");

  const std::string error = error_of([&] {
    // The callback deletes the hidden folder while the backup is under way.
    write_backup(db, out.path().string(), "1.1.6", kStarted, [&] { fs::remove_all(hidden); });
  });

  EXPECT_EQ(error, "The backup " + (out / kFolderName).string() +
                       " was removed before it was finished, perhaps by a backup from another "
                       "computer into the same folder. No backup was made: start it again.");
  // Nothing appears under the final name, and last_backup_at stays unset.
  EXPECT_FALSE(fs::exists(out / kFolderName));
  EXPECT_EQ(setting("last_backup_at"), std::nullopt);
}

TEST_F(BackupWriter, UnfinishedFolderIsHiddenUntilWholeAndGoesWhenTheRunFails) {
  const fs::path final_folder = out / "Kestrova-Backup-20240202-000000";
  {
    // Dropped without finish(), so its folder goes and out is left empty.
    const UnfinishedBackup failed(final_folder);
    write_file(failed.path() / "kestrova.db", "a copy");
    EXPECT_FALSE(fs::exists(final_folder));
  }
  EXPECT_TRUE(fs::is_empty(out.path()));
  {
    UnfinishedBackup whole(final_folder);
    write_file(whole.path() / "kestrova.db", "a copy");
    // finish() moves the written folder to its final name.
    whole.finish();
  }
  EXPECT_EQ(read_file(final_folder / "kestrova.db"), "a copy");
  // Once the final folder exists, a new UnfinishedBackup for it throws.
  EXPECT_EQ(error_of([&] { UnfinishedBackup again(final_folder); }),
            "Backup target already exists: " + final_folder.string());
}

TEST(BackupWriterEncryption, CopyIsEncryptedExactlyWhenTheLibraryIs) {
  struct Case {
    const char* name;
    std::string key;  // empty: a plain library
  };
  const Case cases[] = {{"plain", ""}, {"encrypted", "KSTV-TEST-KEY"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // This test has no fixture: its own connection opens a library with the case's key, or with
    // none when the key is empty.
    db::DbConnection db;
    db.with([&](db::Db& conn) {
      conn = db::open_db((dir / "kestrova.db").string(),
                         c.key.empty() ? std::nullopt : std::optional(c.key));
      db::run_migrations(conn);
      db::execute(conn,
                  "INSERT INTO archives (id, name, type, created_at, updated_at) "
                  "VALUES ('a1', 'Acme', 'company', 't', 't')");
    });
    const BackupResult result = write_backup(db, (dir / "out").string(), "1.1.6", kStarted);
    const fs::path copy = fs::path(result.backup_dir) / "kestrova.db";
    const bool encrypted = !c.key.empty();
    EXPECT_EQ(result.encrypted, encrypted);
    EXPECT_EQ(read_backup_manifest(result.backup_dir).encrypted, encrypted);
    EXPECT_EQ(db::is_db_file_encrypted(copy), encrypted);
    // Opens with the case's key, which is empty for the plain library.
    auto opened = db::open_db_if_key_fits(copy.string(), c.key);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(db::query_one(*opened, "SELECT name FROM archives",
                            [](const db::Statement& st) { return st.text(0); }),
              "Acme");
    if (encrypted) {
      // The encrypted copy refuses the empty key.
      EXPECT_FALSE(db::open_db_if_key_fits(copy.string(), "").has_value());
    }
  }
}

}  // namespace
}  // namespace kestrova::services
