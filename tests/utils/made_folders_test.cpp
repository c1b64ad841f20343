/*
 * Checks make_missing_folders, which creates the missing folders along a path and returns those it
 * made, outermost first. It throws IoError when a file stands where a folder should be.
 */
#include "utils/made_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "utils/errors.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

TEST(MadeFolders, AnswersTheFoldersItMadeOutermostFirst) {
  TempDir dir;
  fs::create_directories(dir / "kept");
  const std::vector<fs::path> made = make_missing_folders(dir / "kept/new/deeper");
  EXPECT_EQ(made, (std::vector<fs::path>{dir / "kept/new", dir / "kept/new/deeper"}));
  EXPECT_TRUE(fs::is_directory(dir / "kept/new/deeper"));
  // A second call finds nothing missing and returns an empty list.
  EXPECT_TRUE(make_missing_folders(dir / "kept/new/deeper").empty());
}

TEST(MadeFolders, AFileWhereTheFolderShouldBeIsRefusedWithTheSystemsWords) {
  TempDir dir;
  write_file(dir / "snapshots", "not a folder");
  // Both the folder itself and a path below it run into the file. The message must carry the
  // system's "Not a directory", and the file must stay in place.
  for (const fs::path& folder : {dir / "snapshots", dir / "snapshots/inner"}) {
    SCOPED_TRACE(folder.string());
    try {
      make_missing_folders(folder);
      ADD_FAILURE() << "a file stands where the folder should be";
    } catch (const IoError& e) {
      EXPECT_NE(std::string(e.what()).find("Not a directory"), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(fs::is_regular_file(dir / "snapshots"));
}

}  // namespace
}  // namespace kestrova
