/*
 * Tests how files are found among three folders: the one beside the program, the resource folder,
 * and the build folder's "binaries". An executable is looked for beside the program first and then
 * in the resource folder. Other resources come from the resource folder and fall back to the build
 * binaries. A separate table checks where the server's library folder is found relative to the
 * server executable.
 */
#include "services/resource_lookup.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kestrova::services {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

class ResourceLookup : public ::testing::Test {
 protected:
  // Creates all three folders under a temporary root. Each test writes only the files it needs.
  ResourceLookup() {
    for (const auto& dir : {exe_dir, resource_dir, build_dir / "binaries"})
      fs::create_directories(dir);
  }
  TempDir root;
  const fs::path exe_dir = root / "bin";
  const fs::path resource_dir = root / "lib" / "kestrova";
  const fs::path build_dir = root / "build";
  // Built from the three paths above, which are declared before it and so are initialised first.
  const ResourceFolders folders{exe_dir, resource_dir, build_dir};
};

TEST_F(ResourceLookup, ExecutablesAreLookedForBesideTheProgramFirst) {
  write_file(exe_dir / "ollama", "beside");
  write_file(resource_dir / "ollama", "resource");
  write_file(resource_dir / "kestrova-sidecar", "resource");
  write_file(build_dir / "binaries" / "tool", "dev");
  EXPECT_EQ(resolve_resource_executable(folders, "ollama"), exe_dir / "ollama");
  EXPECT_EQ(resolve_resource_executable(folders, "kestrova-sidecar"),
            resource_dir / "kestrova-sidecar");
  // A file that exists only in the build binaries is no hit for an executable, and empty folder
  // paths find nothing.
  EXPECT_EQ(resolve_resource_executable(folders, "tool"), std::nullopt);
  EXPECT_EQ(resolve_resource_executable(ResourceFolders{}, "ollama"), std::nullopt);
}

TEST_F(ResourceLookup, ResourcesFallBackToTheBuildFoldersBinaries) {
  write_file(exe_dir / "beside-only", "");
  write_file(resource_dir / "both", "");
  write_file(build_dir / "binaries" / "both", "");
  write_file(build_dir / "binaries" / "dev-only", "");
  EXPECT_EQ(resolve_resource_with_dev_fallback(folders, "both"), resource_dir / "both");
  EXPECT_EQ(resolve_resource_with_dev_fallback(folders, "dev-only"),
            build_dir / "binaries" / "dev-only");
  // A file that sits only beside the program is not found by this lookup.
  EXPECT_EQ(resolve_resource_with_dev_fallback(folders, "beside-only"), std::nullopt);
}

// The search looks beside the server, then in its parent, then in the parent's Resources folder.
// Only folders with the expected name prefix count: a plain file with that name does not, and
// neither do other names.
TEST(FindOllamaLibsDir, LooksBesideThenAboveThenInResources) {
  struct Case {
    std::string_view name;
    std::vector<std::string> folders;  // relative to the root; the server is "app/bin/ollama"
    std::vector<std::string> files;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"beside", {"app/bin/ollama-libs-a", "app/ollama-libs-b"}, {}, "app/bin/ollama-libs-a"},
      {"in the folder above",
       {"app/ollama-libs-b", "app/Resources/ollama-libs-c"},
       {},
       "app/ollama-libs-b"},
      {"in Resources", {"app/Resources/ollama-libs-c"}, {}, "app/Resources/ollama-libs-c"},
      {"a file of that name is no folder", {}, {"app/bin/ollama-libs-file"}, std::nullopt},
      {"other names", {"app/bin/libs-ollama", "app/bin/ollama-lib"}, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    write_file(root / "app/bin/ollama", "");
    for (const auto& folder : c.folders) fs::create_directories(root / folder);
    for (const auto& file : c.files) write_file(root / file, "");
    const auto found = find_ollama_libs_dir(root / "app/bin/ollama");
    if (c.want) {
      EXPECT_EQ(found, root / *c.want);
    } else {
      EXPECT_EQ(found, std::nullopt);
    }
  }
}

}  // namespace
}  // namespace kestrova::services
