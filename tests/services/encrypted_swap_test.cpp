#include "services/encrypted_swap.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"
#include "utils/errors.h"

namespace kestrova::services {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

const std::string kRefused = IoError::from_errno(EACCES).what();

// Renames for real except moves out of the files named.
Rename refusing(std::vector<std::string> sources) {
  return [=](const fs::path& from, const fs::path& to) {
    for (const auto& source : sources)
      if (from.filename() == source) throw IoError::from_errno(EACCES);
    rename_file(from, to);
  };
}

class EncryptedSwap : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(files.live, "plain library");
    write_file(files.copy, "encrypted copy");
  }

  TempDir dir;
  EncryptedSwapFiles files{dir / "kestrova.db", dir / "kestrova_enc.db",
                           dir / "kestrova.db.pre-encryption-1.bak"};
};

TEST_F(EncryptedSwap, CopyTakesTheLiveNameAndThePlainFileWaitsAsBackup) {
  install_encrypted_copy(files);
  EXPECT_EQ(read_file(files.live), "encrypted copy");
  EXPECT_EQ(read_file(files.backup), "plain library");
  EXPECT_FALSE(fs::exists(files.copy));
}

TEST_F(EncryptedSwap, FailedMovesRollBackOrSayWhereThePlainFileIs) {
  struct Case {
    std::string_view name;
    std::vector<std::string> refused_sources;
    std::string want_error;
    std::optional<std::string> want_live;  // nullopt: no file under the live name
    bool backup_remains;
  };
  const Case cases[] = {
      {"copy cannot take the name",
       {"kestrova_enc.db"},
       "Failed to install encrypted DB and rolled back: " + kRefused,
       "plain library",
       false},
      {"nor can the backup move back",
       {"kestrova_enc.db", "kestrova.db.pre-encryption-1.bak"},
       "Failed to install encrypted DB (" + kRefused + "); rollback also failed (" + kRefused +
           "). Backup remains at " + files.backup.string(),
       std::nullopt,
       true},
      {"plain file cannot move aside", {"kestrova.db"}, kRefused, "plain library", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(files.backup);
    SetUp();
    std::string error;
    try {
      install_encrypted_copy(files, refusing(c.refused_sources));
      ADD_FAILURE() << "the swap went through";
    } catch (const CommandError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.want_error);
    if (c.want_live) {
      EXPECT_EQ(read_file(files.live), *c.want_live);
    } else {
      EXPECT_FALSE(fs::exists(files.live));
    }
    EXPECT_EQ(fs::exists(files.backup), c.backup_remains);
    EXPECT_EQ(read_file(files.copy), "encrypted copy");
  }
}

TEST_F(EncryptedSwap, MissingCopyMovesNothing) {
  fs::remove(files.copy);
  try {
    install_encrypted_copy(files);
    FAIL() << "the swap went through";
  } catch (const CommandError& e) {
    EXPECT_EQ(std::string(e.what()), "Encrypted DB copy missing: " + files.copy.string());
  }
  EXPECT_EQ(read_file(files.live), "plain library");
}

// The encrypted file is already under the live name when it fails to open;
// the plain file replaces it.
TEST_F(EncryptedSwap, RollBackAfterTheCopyIsInPlaceRestoresThePlainFile) {
  install_encrypted_copy(files);
  EXPECT_THROW(
      {
        try {
          roll_back_encrypted_copy(files, "file is not a database");
        } catch (const CommandError& e) {
          EXPECT_EQ(std::string(e.what()),
                    "Failed to install encrypted DB and rolled back: file is not a database");
          throw;
        }
      },
      CommandError);
  EXPECT_EQ(read_file(files.live), "plain library");
  EXPECT_FALSE(fs::exists(files.backup));
}

}  // namespace
}  // namespace kestrova::services
