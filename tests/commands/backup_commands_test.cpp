/*
 * Drives the backup commands by name through the program's command table over a small test
 * library: creating, verifying and restoring a backup, the last-backup time, a pre-update
 * snapshot, the recovery key and the encryption status. create_backup runs first wherever verify
 * or restore is tested, since those take the backupDir it answers. The answers are checked as
 * OrderedJson so key order counts, and failures are checked by the exact text the page receives. A
 * backup missing files the library lists names them and is not recorded as the last backup.
 */
#include "commands/backup_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/library_commands.h"
#include "support/temp_dir.h"

namespace kestrova::commands {
namespace {

namespace fs = std::filesystem;
using testing::keys_of;
using testing::read_file;

// The backup commands through the program's own table, as the page calls them.
class BackupCommandTable : public ::testing::Test {
 protected:
  // commands holds the library and its command table; out takes the backups and elsewhere the
  // restore targets, so the two never share a folder.
  testing::LibraryCommands commands;
  testing::TempDir out;
  testing::TempDir elsewhere;
};

TEST_F(BackupCommandTable, BackupIsRecordedAndVerifies) {
  commands.library.add_archive("acme");
  commands.library.add_document("acme", "lease");
  // Before any backup the last-backup time answers null.
  EXPECT_EQ(commands.ok("get_last_backup_at", Json::object()), nullptr);

  const OrderedJson backup = commands.ok("create_backup", {{"destParent", out.path().string()}});
  // keys_of lists keys in the order they were written, which is why the answers are held as
  // OrderedJson rather than Json.
  EXPECT_EQ(keys_of(backup), (std::vector<std::string>{"backupDir", "fileCount", "totalBytes",
                                                       "createdAt", "encrypted", "damaged",
                                                       "damagedFiles", "missing", "missingFiles"}));
  EXPECT_EQ(backup["damaged"], OrderedJson::array());
  EXPECT_EQ(backup["missing"], OrderedJson::array());
  // Three files: the one document plus the database and the settings, as the next test spells out.
  EXPECT_EQ(backup["fileCount"], 3);
  EXPECT_EQ(backup["encrypted"], false);
  // A whole backup is recorded: the last-backup time now equals its createdAt.
  EXPECT_EQ(commands.ok("get_last_backup_at", Json::object()), backup["createdAt"]);

  const OrderedJson report = commands.ok("verify_backup", {{"backupDir", backup["backupDir"]}});
  EXPECT_EQ(keys_of(report),
            (std::vector<std::string>{"ok", "checked", "mismatches", "missing", "damaged",
                                      "missingFromLibrary", "database", "databaseProblem"}));
  // checked matches the backup's fileCount of 3, and databaseProblem is null when the database
  // check finds nothing wrong.
  EXPECT_EQ(report, OrderedJson::parse(R"({"ok":true,"checked":3,"mismatches":[],"missing":[],)"
                                       R"("damaged":[],"missingFromLibrary":[],)"
                                       R"("database":"library","databaseProblem":null})"));
}

// A file the library lists but its storage folder lacks cannot be in the
// backup: the backup names it, is not recorded as made, and does not verify
// as good, though it restores (its copy of the library is the best there is).
TEST_F(BackupCommandTable, BackupOfATreeLackingListedFilesNamesThemAndIsNotGood) {
  auto& library = commands.library;
  library.add_archive("acme");
  const std::string lease = library.add_document("acme", "lease");
  const std::string deed = library.add_document("acme", "deed");
  const std::string scan = library.add_document("acme", "scan");
  // The scan document is unlinked from every archive, so it will be named with no archive, while
  // lease stays in acme.
  db::execute(library.db(), "DELETE FROM archive_documents WHERE document_id = 'scan'");
  // Two of the three document files are removed from storage; only the deed remains to copy.
  fs::remove(library.file_of(lease));
  fs::remove(library.file_of(scan));

  const OrderedJson backup = commands.ok("create_backup", {{"destParent", out.path().string()}});
  std::vector<std::string> missing{"files/" + lease, "files/" + scan};
  // Sorted so the expected list matches the order the backup reports.
  std::sort(missing.begin(), missing.end());
  EXPECT_EQ(backup["missing"], OrderedJson(missing));
  EXPECT_EQ(backup["fileCount"], 3) << "the database, the settings and the deed";
  const OrderedJson named = backup["missingFiles"];
  ASSERT_EQ(named.size(), 2u);
  for (const auto& file : named) {
    SCOPED_TRACE(file.dump());
    // Each named file is told apart by its path, since the two may come in either order.
    const bool is_lease = file["path"] == "files/" + lease;
    EXPECT_EQ(file["fileName"], is_lease ? "lease.pdf" : "scan.pdf");
    EXPECT_EQ(file["archiveName"], is_lease ? OrderedJson("acme") : OrderedJson(nullptr));
  }
  // A backup with missing files is not recorded: the last-backup time is still null.
  EXPECT_EQ(commands.ok("get_last_backup_at", Json::object()), nullptr);
  const fs::path folder = backup["backupDir"].get<std::string>();
  // The manifest inside the backup folder keeps the same missing list, which verify_backup reports
  // back as missingFromLibrary.
  EXPECT_EQ(OrderedJson::parse(read_file(folder / "manifest.json"))["missing"],
            OrderedJson(missing));

  // The backup holds every file its manifest lists, so only missingFromLibrary marks it as not
  // good.
  const OrderedJson report = commands.ok("verify_backup", {{"backupDir", backup["backupDir"]}});
  EXPECT_EQ(report["ok"], false);
  EXPECT_EQ(report["missingFromLibrary"], OrderedJson(missing));
  EXPECT_EQ(report["missing"], OrderedJson::array()) << "the folder holds what it lists";
  EXPECT_EQ(report["database"], "library");
  // The restore still succeeds and answers null, copying the deed to the new root.
  EXPECT_EQ(commands.ok("restore_backup", {{"backupDir", backup["backupDir"]},
                                           {"newRoot", (elsewhere / "restored").string()}}),
            nullptr);
  EXPECT_EQ(read_file(elsewhere / "restored" / deed), read_file(library.file_of(deed)));

  // With its files back, the library backs up whole and the backup is recorded.
  testing::write_file(library.file_of(lease), "lease again");
  // Writing the two files back makes the tree whole again.
  testing::write_file(library.file_of(scan), "scan again");
  // A fresh destination keeps this backup apart from the first one.
  const OrderedJson whole = commands.ok("create_backup", {{"destParent", (out / "next").string()}});
  EXPECT_EQ(whole["missing"], OrderedJson::array());
  EXPECT_EQ(commands.ok("get_last_backup_at", Json::object()), whole["createdAt"]);
  EXPECT_EQ(commands.ok("verify_backup", {{"backupDir", whole["backupDir"]}})["missingFromLibrary"],
            OrderedJson::array());
}

TEST_F(BackupCommandTable, RestoreStagesForTheNextStartAndRefusesTheCurrentRoot) {
  commands.library.add_archive("acme");
  const std::string relative = commands.library.add_document("acme", "lease");
  const OrderedJson backup = commands.ok("create_backup", {{"destParent", out.path().string()}});

  // The current root with a trailing slash is still recognised as the same folder and refused.
  const auto same = commands.call(
      "restore_backup", {{"backupDir", backup["backupDir"]}, {"newRoot", commands.root() + "/"}});
  EXPECT_FALSE(same.ok);
  EXPECT_EQ(same.error,
            "Choose a NEW, empty folder to restore into (not the current storage location).");

  // A folder that does not exist yet serves as the new, empty restore target.
  const fs::path new_root = out / "restored";
  EXPECT_EQ(commands.ok("restore_backup",
                        {{"backupDir", backup["backupDir"]}, {"newRoot", new_root.string()}}),
            nullptr);
  const fs::path data_dir = commands.library.data_dir();
  // The restore is staged in the data folder: a JSON marker naming the new storage root and that
  // the backup is plain, and the backup's database copied beside it, while the document files are
  // already copied under the new root.
  EXPECT_EQ(read_file(data_dir / "pending_restore.json"),
            R"({"new_storage_root":")" + new_root.string() + R"(","encrypted":false})");
  EXPECT_EQ(read_file(data_dir / "pending_restore.db"),
            read_file(fs::path(backup["backupDir"].get<std::string>()) / "kestrova.db"));
  EXPECT_EQ(read_file(new_root / relative), read_file(commands.library.file_of(relative)));
}

TEST_F(BackupCommandTable, FailuresAnswerTheirText) {
  struct Case {
    std::string name;
    Json args;
    std::string want_error;
  };
  // An empty temporary folder has no manifest, so verify and restore fail with the same text;
  // create_backup without destParent fails at argument reading, before any backup work.
  const Case cases[] = {
      {"verify_backup",
       {{"backupDir", out.path().string()}},
       "manifest.json not found — not a valid Kestrova backup"},
      {"restore_backup",
       {{"backupDir", out.path().string()}, {"newRoot", (elsewhere / "r").string()}},
       "manifest.json not found — not a valid Kestrova backup"},
      {"create_backup", Json::object(),
       "invalid args `destParent` for command `create_backup`: command create_backup missing "
       "required key destParent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = commands.call(c.name, c.args);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, c.want_error);
  }
}

// Right after a backup onto a network mount its manifest may not be readable
// yet: the drive's EIO (here that of /proc/self/mem at offset 0) is said as
// such, and a restore stages nothing.
TEST_F(BackupCommandTable, ManifestTheDriveCannotReadYetIsNamedUnreadable) {
  const OrderedJson backup = commands.ok("create_backup", {{"destParent", out.path().string()}});
  const fs::path manifest_file = fs::path(backup["backupDir"].get<std::string>()) / "manifest.json";
  // The manifest is removed first because create_symlink reports an error when the link's path
  // already exists.
  fs::remove(manifest_file);
  fs::create_symlink("/proc/self/mem", manifest_file);
  const std::string want = "manifest.json could not be read: Input/output error (os error 5)";
  const Json verify_args = {{"backupDir", backup["backupDir"]}};
  const Json restore_args = {{"backupDir", backup["backupDir"]},
                             {"newRoot", (elsewhere / "r").string()}};
  // Both commands must refuse with the same unreadable-manifest text.
  for (const auto& [name, args] :
       {std::pair{"verify_backup", verify_args}, std::pair{"restore_backup", restore_args}}) {
    SCOPED_TRACE(name);
    const auto result = commands.call(name, args);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, want);
  }
  // The failed restore left no staged database in the data folder.
  EXPECT_FALSE(fs::exists(commands.library.data_dir() / "pending_restore.db"));
}

TEST_F(BackupCommandTable, SnapshotAnswersItsPath) {
  // The snapshot is taken on demand and its path answered as a string, naming a regular file in
  // pre-update-snapshots under the data folder.
  const OrderedJson path = commands.ok("pre_update_snapshot", Json::object());
  ASSERT_TRUE(path.is_string());
  const fs::path snapshot = path.get<std::string>();
  EXPECT_EQ(snapshot.parent_path(), commands.library.data_dir() / "pre-update-snapshots");
  EXPECT_TRUE(fs::is_regular_file(snapshot));
}

TEST_F(BackupCommandTable, RecoveryKeyAndEncryptionStatus) {
  // With nothing in the secret store the recovery key answers null.
  EXPECT_EQ(commands.ok("get_recovery_key", Json::object()), nullptr);
  // A key is placed in the shared state's secret store directly.
  commands.state.secrets->set("KSTV-ABCD");
  // The library is plain: the remembered key opens nothing, so none is offered.
  EXPECT_EQ(commands.ok("get_recovery_key", Json::object()), nullptr);
  // The library was never encrypted, so the status answers false.
  EXPECT_EQ(commands.ok("encryption_status", Json::object()), false);
}

}  // namespace
}  // namespace kestrova::commands
