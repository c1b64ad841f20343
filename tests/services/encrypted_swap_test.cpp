/*
 * Tests the install of an encrypted library copy and the start-up tidy that follows a cut
 * encryption, in a folder holding the live kestrova.db, its -wal and -shm side files and the
 * encrypted copy kestrova_enc.db. encrypted_swap_files derives these paths, install_encrypted_copy
 * moves the copy over the live file and drops the side files, and on failure the plain library
 * stays in place. settle_encryption_files is run on a folder at start; it tells plain files from
 * encrypted ones by the plain database header at the front of each file.
 */
#include "services/encrypted_swap.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "db/database_file.h"
#include "services/db_snapshots.h"
#include "support/temp_dir.h"
#include "utils/errors.h"

namespace kestrova::services {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

using Folder = std::map<std::string, std::string>;  // relative path -> bytes

const std::string kPlain = std::string(db::kPlainDatabaseHeader) + "plain rows";
const std::string kOtherPlain = std::string(db::kPlainDatabaseHeader) + "other plain rows";
const std::string kEncrypted = "\x8f\x13random header bytes and encrypted pages";

void fill(const fs::path& dir, const Folder& files) {
  for (const auto& [name, bytes] : files) write_file(dir / name, bytes);
}

// Regular files only, keyed by path relative to dir, so empty directories are ignored and a whole
// folder compares as one map.
Folder contents(const fs::path& dir) {
  Folder found;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file())
      found[fs::relative(entry.path(), dir).string()] = read_file(entry.path());
  return found;
}

TEST(EncryptedSwap, CopyReplacesThePlainFileAndItsLogInOneRename) {
  TempDir dir;
  fill(dir.path(), {{"kestrova.db", kPlain},
                    {"kestrova.db-wal", ""},
                    {"kestrova.db-shm", "index"},
                    {"kestrova_enc.db", kEncrypted}});
  install_encrypted_copy(encrypted_swap_files(dir.path()));
  // Only kestrova.db remains, now holding the encrypted bytes: the copy's own name, the empty -wal
  // and the -shm are all gone.
  EXPECT_EQ(contents(dir.path()), (Folder{{"kestrova.db", kEncrypted}}));
}

TEST(EncryptedSwap, FailuresLeaveThePlainLibraryInPlace) {
  TempDir dir;
  // The paths are derived before any file exists, so computing them needs nothing on disk.
  const auto files = encrypted_swap_files(dir.path());
  fill(dir.path(), {{"kestrova.db", kPlain}});
  try {
    install_encrypted_copy(files);
    ADD_FAILURE() << "installed a copy that is not there";
  } catch (const CommandError& e) {
    // A missing copy is reported with its path, and the plain library is not touched.
    EXPECT_EQ(std::string(e.what()), "Encrypted DB copy missing: " + files.copy.string());
  }
  EXPECT_EQ(contents(dir.path()), (Folder{{"kestrova.db", kPlain}}));

  fill(dir.path(), {{"kestrova_enc.db", kEncrypted}});
  const std::string refused = IoError::from_errno(EACCES).what();
  try {
    // The second argument replaces the rename step; throwing EACCES from it stands in for a
    // refused rename, and the message puts the rollback notice before the rename's own error text.
    install_encrypted_copy(
        files, [](const fs::path&, const fs::path&) { throw IoError::from_errno(EACCES); });
    ADD_FAILURE() << "the refused rename went through";
  } catch (const CommandError& e) {
    EXPECT_EQ(std::string(e.what()), "Failed to install encrypted DB and rolled back: " + refused);
  }
  // After the rollback the live path still holds the plain bytes.
  EXPECT_EQ(read_file(files.live), kPlain);
}

// What a start finds after an encryption was cut at some moment, by this
// version or by an older one that moved the plain file aside before the copy
// took its name.
TEST(EncryptedSwap, StartClearsWhatACutEncryptionLeft) {
  struct Case {
    std::string_view name;
    Folder before;
    Folder want;
  };
  // A plain library that an older version's encryption moved aside under this name.
  const std::string aside = "kestrova.db.pre-encryption-0b8c2c6e-1f0a-4d7e-9a43-5b3f0e2d9c11.bak";
  const std::string snapshots = std::string(kSnapshotFolder) + "/";
  // Outcomes in order: a copy that never took the name is deleted with its journal, keeping the
  // plain library and its log; an encrypted live file makes the plain aside file go; with no live
  // file the plain aside file returns to the live name and the copy is dropped; two plain files
  // are both kept; plain snapshots are deleted once the library is encrypted, while encrypted
  // snapshots and other files stay.
  const Case cases[] = {
      {"copy never took the name",
       {{"kestrova.db", kPlain},
        {"kestrova.db-wal", "log"},
        {"kestrova_enc.db", kEncrypted},
        {"kestrova_enc.db-journal", "journal"}},
       {{"kestrova.db", kPlain}, {"kestrova.db-wal", "log"}}},
      {"older version cut after the copy took the name",
       {{"kestrova.db", kEncrypted}, {aside, kPlain}},
       {{"kestrova.db", kEncrypted}}},
      {"older version cut between its two renames",
       {{aside, kPlain}, {"kestrova_enc.db", kEncrypted}},
       {{"kestrova.db", kPlain}}},
      {"plain library beside an older plain file is not judged",
       {{"kestrova.db", kPlain}, {aside, kOtherPlain}},
       {{"kestrova.db", kPlain}, {aside, kOtherPlain}}},
      {"plain snapshots of a library now encrypted",
       {{"kestrova.db", kEncrypted},
        {snapshots + "kestrova-20261201-080000.db", kPlain},
        {snapshots + "kestrova-20261213-080000.db", kEncrypted},
        {snapshots + "notes.txt", kPlain}},
       {{"kestrova.db", kEncrypted},
        {snapshots + "kestrova-20261213-080000.db", kEncrypted},
        {snapshots + "notes.txt", kPlain}}},
      {"snapshots of a plain library stay",
       {{"kestrova.db", kPlain}, {snapshots + "kestrova-20261201-080000.db", kPlain}},
       {{"kestrova.db", kPlain}, {snapshots + "kestrova-20261201-080000.db", kPlain}}},
      {"empty folder", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, so no leftovers cross between cases.
    TempDir dir;
    fill(dir.path(), c.before);
    settle_encryption_files(dir.path());
    EXPECT_EQ(contents(dir.path()), c.want);
  }
}

}  // namespace
}  // namespace kestrova::services
