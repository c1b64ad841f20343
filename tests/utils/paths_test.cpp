#include "utils/paths.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kestrova {
namespace {

TEST(JoinStoragePath, AppendsTheStoredComponentsUnchanged) {
  struct Case {
    std::string_view name;
    std::string_view root;
    std::string_view relative;
    std::string_view want;
  };
  const Case cases[] = {
      {"two components", "/data/library", "archive/scan.pdf", "/data/library/archive/scan.pdf"},
      {"root with trailing separator", "/data/library/", "archive/scan.pdf",
       "/data/library/archive/scan.pdf"},
      {"leading slash replaces the root", "/data/library", "/etc/passwd", "/etc/passwd"},
      {"dot-dot kept unresolved", "/data/library", "../other/scan.pdf",
       "/data/library/../other/scan.pdf"},
      {"doubled separator kept", "/data/library", "archive//scan.pdf",
       "/data/library/archive//scan.pdf"},
      {"relative root stays relative", "library", "archive/scan.pdf", "library/archive/scan.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(join_storage_path(c.root, c.relative).string(), c.want);
  }
}

TEST(OnePathComponent, RefusesOnlyWhatCannotBeAFolderEntry) {
  struct Case {
    std::string_view name;
    std::string_view candidate;
    bool want;
  };
  const Case cases[] = {
      {"backslash", "we\\ird.pdf", true},
      {"colon", "a:b.pdf", true},
      {"leading dash", "-x.pdf", true},
      {"leading dot", ".hidden", true},
      {"empty", "", false},
      {"current folder", ".", false},
      {"parent folder", "..", false},
      {"slash", "a/b", false},
      {"NUL", std::string_view("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_one_path_component(c.candidate), c.want);
  }
}

}  // namespace
}  // namespace kestrova
