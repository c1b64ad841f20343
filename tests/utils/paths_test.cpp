/*
 * Table tests for three pure name helpers. join_storage_path appends a stored relative path to a
 * root without normalizing it. entry_name_with_tail shortens only the stem so that stem plus tail
 * fits kMaxEntryNameBytes, cutting between UTF-8 characters. is_one_path_component rejects only
 * names that cannot be a single folder entry.
 */
#include "utils/paths.h"

#include <gtest/gtest.h>

#include <string>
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
  // The results follow std::filesystem path appending: an absolute right side replaces the root,
  // and "..", doubled separators and relative roots are left as written. The join alone therefore
  // does not keep a stored path inside the root.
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

TEST(EntryNameWithTail, ShortensTheStemSoTheNameFitsOneFolderEntry) {
  // 85 three-byte characters make 255 bytes of stem after "xy".
  std::string cjk;  // 85 characters of 3 bytes
  for (int i = 0; i < 85; ++i) cjk += "文";
  struct Case {
    std::string name;
    std::string stem;
    std::string tail;
    std::string want;
  };
  // The cases imply a limit of 255 bytes: 248 + 7 fits and 249 + 7 does not. In the cut case the
  // stem budget is 255 - 8 = 247, so "xy" plus 81 characters (245 bytes) is kept, because an 82nd
  // character would make 248. The name ends two bytes short rather than splitting a character. A
  // 300-byte tail is itself cut to 254 so one stem byte survives.
  const Case cases[] = {
      {"short name unchanged", "report", ".v2.pdf", "report.v2.pdf"},
      {"exactly one entry", std::string(248, 'r'), ".v2.pdf", std::string(248, 'r') + ".v2.pdf"},
      {"one byte over", std::string(249, 'r'), ".v2.pdf", std::string(248, 'r') + ".v2.pdf"},
      {"cut between characters", "xy" + cjk, ".v12.pdf", "xy" + cjk.substr(0, 81 * 3) + ".v12.pdf"},
      {"tail too long keeps a byte of the stem", "stem", std::string(300, 't'),
       "s" + std::string(254, 't')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = entry_name_with_tail(c.stem, c.tail);
    EXPECT_EQ(got, c.want);
    EXPECT_LE(got.size(), kMaxEntryNameBytes);
  }
}

// Backslash, colon, a leading dash and a leading dot are unusual but are still one entry, so they
// pass. Only empty, ".", "..", a slash or a NUL fail.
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
