/*
 * Checks is_same_or_inside and resolved_path against a real temporary tree with links. The
 * expectations require both paths to be resolved, including links and "..", before whole
 * components are compared. A tail that does not exist yet is kept as written after the resolved
 * part that does.
 */
#include "utils/path_within.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

TEST(PathWithin, ComparesWholeComponentsOfTheResolvedPaths) {
  testing::TempDir dir;
  const fs::path folder = dir / "storage";
  fs::create_directories(folder / "sub");
  fs::create_directories(dir / "other");
  // link-into sits outside storage but leads into it, so a path through it counts as inside;
  // link-out sits inside but leads out, so it does not.
  fs::create_symlink(folder / "sub", dir / "link-into");
  fs::create_symlink(dir / "other", folder / "link-out");
  struct Case {
    fs::path path;
    bool inside;
  };
  const Case cases[] = {
      {folder, true},
      {folder.string() + "/", true},
      {folder / "sub" / "new" / "deeper", true},
      {dir / "link-into" / "x", true},
      {dir / "other" / ".." / "storage" / "x", true},
      {dir / "storage-2", false},  // a shared prefix of characters is not a parent
      {dir / "stor", false},
      {dir.path(), false},
      {folder / "link-out" / "x", false},  // the link leads out
      {dir / "other", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(is_same_or_inside(c.path, folder), c.inside);
  }
}

TEST(PathWithin, ResolvedPathDropsTheTrailingSeparatorAndDots) {
  testing::TempDir dir;
  fs::create_directories(dir / "a");
  // canonical is the reference so the expectation still holds if the temporary folder's own path
  // runs through a link.
  const fs::path want = fs::canonical(dir / "a");
  for (const std::string& written : {(dir / "a").string() + "/", dir.path().string() + "//a",
                                     (dir / "." / "a" / ".").string()}) {
    SCOPED_TRACE(written);
    EXPECT_EQ(resolved_path(written), want);
  }
  // The empty last component adds a trailing separator, which the result drops; the missing
  // not-yet is appended to the resolved dir/a.
  EXPECT_EQ(resolved_path(dir / "a" / "not-yet" / ""), want / "not-yet");
}

}  // namespace
}  // namespace kestrova
