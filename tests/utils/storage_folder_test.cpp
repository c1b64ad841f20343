/*
 * Tests the guards around the storage root on a real temporary tree whose links lead inside or out
 * of it. path_in_storage_root joins a stored relative path and throws unless the resolved result
 * stays under the resolved root. refuse_link_out_of_storage_root judges only paths written under
 * the root. The presence checks separate a usable root from one that is missing, not a folder, a
 * dangling link, or, where stored files are listed, empty of visible entries. Refusals are
 * compared as text through error_of, where an empty string means nothing was thrown.
 */
#include "utils/storage_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "support/thrown_text.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::error_of;
using testing::TempDir;
using testing::write_file;

// A root whose folders and files lead inside it or out of it through links.
class StorageFolder : public ::testing::Test {
 protected:
  // secret.pdf and away lead out of the root; alias.pdf, shelf and up lead back into it. root-link
  // sits outside the root so the same root can be given through a link.
  StorageFolder() {
    write_file(root / "acme" / "lease.pdf", "stored");
    write_file(dir / "outside" / "secret.txt", "not the library's");
    fs::create_symlink(dir / "outside" / "secret.txt", root / "acme" / "secret.pdf");
    fs::create_directory_symlink(dir / "outside", root / "away");
    fs::create_symlink(root / "acme" / "lease.pdf", root / "acme" / "alias.pdf");
    fs::create_directory_symlink(root / "acme", root / "shelf");
    fs::create_directory_symlink(root / "acme" / "..", root / "up");
    fs::create_directory_symlink(root, dir / "root-link");
  }

  // dir is declared before root because members are initialized in declaration order, and root is
  // built from dir.
  TempDir dir;
  const fs::path root = dir / "storage";
};

TEST_F(StorageFolder, PathsStayInsideTheRootAndLinksOutOfItAreRefused) {
  struct Case {
    std::string relative;
    bool inside;
  };
  const Case cases[] = {
      {"acme/lease.pdf", true},
      {"acme/not-yet.pdf", true},        // a destination to be made
      {"new-archive/x.pdf", true},       // under a folder to be made
      {"acme/alias.pdf", true},          // a link to a file of the root
      {"shelf/lease.pdf", true},         // through a folder linked inside the root
      {"up/acme/lease.pdf", true},       // a link to the root itself
      {"acme/secret.pdf", false},        // a file linked outside
      {"away/secret.txt", false},        // through a folder linked outside
      {"away/new.pdf", false},           // a destination through that folder
      {"../outside/secret.txt", false},  // climbing
      {"acme/../../outside/x", false},   // climbing inside the path
      {"/etc/passwd", false},            // absolute
      {"", false},
  };
  // Every case runs once with the plain root and once with root-link, so containment must compare
  // resolved roots, not the text given.
  for (const std::string& shown_root : {root.string(), (dir / "root-link").string()}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(shown_root + " + '" + c.relative + "'");
      const std::string refusal = error_of([&] { path_in_storage_root(shown_root, c.relative); });
      if (c.inside) {
        EXPECT_EQ(refusal, "");
        // An accepted path comes back exactly as join_storage_path writes it, unresolved:
        // shelf/lease.pdf stays under shelf.
        EXPECT_EQ(path_in_storage_root(shown_root, c.relative),
                  join_storage_path(shown_root, c.relative));
      } else {
        // The message ends with the relative path as given, so the empty case ends right after the
        // colon and space.
        EXPECT_EQ(refusal,
                  "Refusing a stored path that leads out of the storage folder: " + c.relative);
      }
    }
  }
}

TEST_F(StorageFolder, WholePathsAreJudgedOnlyWhenWrittenUnderTheRoot) {
  struct Case {
    fs::path path;
    std::string want;
  };
  const std::string refused = "Refusing a stored path that leads out of the storage folder: ";
  // The last case is the same file that secret.pdf leads to, yet it is accepted: a path not
  // written under the root is not judged at all.
  const Case cases[] = {
      {root / "acme" / "lease.pdf", ""},
      {root / "shelf" / "lease.pdf", ""},
      {root / "acme" / "secret.pdf", refused + "acme/secret.pdf"},
      {root / "away" / "secret.txt", refused + "away/secret.txt"},
      {dir / "outside" / "secret.txt", ""},  // a file the user picked elsewhere
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(error_of([&] { refuse_link_out_of_storage_root(root.string(), c.path); }), c.want);
    // A trailing separator on the root must not change the judgement.
    EXPECT_EQ(error_of([&] { refuse_link_out_of_storage_root(root.string() + "/", c.path); }),
              c.want);
    // An empty root means none is set, and then nothing is refused.
    EXPECT_EQ(error_of([&] { refuse_link_out_of_storage_root("", c.path); }), "");
  }
}

TEST_F(StorageFolder, AbsentRootIsRefusedWithTheSentenceAndNeverMade) {
  const fs::path unplugged = dir / "unplugged";
  write_file(dir / "a-file", "not a folder");
  // dangling points at a name that is never created, so the link exists but its target does not.
  fs::create_symlink(dir / "gone", dir / "dangling");
  struct Case {
    fs::path root;
    bool present;
  };
  const Case cases[] = {
      {root, true},
      {dir / "root-link", true},
      {unplugged, false},
      {dir / "a-file", false},
      {dir / "dangling", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root);
    // A regular file and a dangling link count as absent just as a missing folder does, while a
    // link to the real root counts as present.
    EXPECT_EQ(storage_root_is_present(c.root.string()), c.present);
    EXPECT_EQ(error_of([&] { require_present_storage_root(c.root.string(), "import", true); }),
              c.present ? ""
                        : "The storage folder " + c.root.string() +
                              " is not available: is its drive connected?");
  }
  // These checks let the presence test run without creating the absent folder or the dangling
  // link's target.
  EXPECT_FALSE(fs::exists(unplugged));
  EXPECT_FALSE(fs::exists(dir / "gone"));
  // An unset root gets its own sentence, naming the refused action, instead of the drive question.
  EXPECT_EQ(error_of([&] { require_present_storage_root("", "import", true); }),
            "Storage root is not set; refusing to import");
}

// A drive's mount point without its drive is an empty folder: for a library
// that lists stored files it is as away as a missing one.
TEST_F(StorageFolder, FolderShowingNothingIsAwayOnlyWhereFilesAreListed) {
  const fs::path mount_point = dir / "mount-point";
  fs::create_directories(mount_point);
  const fs::path hidden_only = dir / "hidden-only";
  // hidden_only holds only dot-named entries, which the cases treat as showing nothing, like the
  // bare mount point.
  fs::create_directories(hidden_only / ".vectors");
  write_file(hidden_only / ".kestrova-note", "hidden");
  const fs::path one_file = dir / "one-file";
  write_file(one_file / "notes.txt", "the user's");
  struct Case {
    fs::path root;
    bool files_listed;
    bool away;
  };
  // A root is away when it is missing. It is also away when files_listed is true and it holds no
  // visible entry, so a single visible file or the populated root makes it present.
  const Case cases[] = {
      {mount_point, true, true},        {mount_point, false, false}, {hidden_only, true, true},
      {hidden_only, false, false},      {one_file, true, false},     {root, true, false},
      {dir / "unplugged", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root.string() + (c.files_listed ? " with files listed" : " with none"));
    EXPECT_EQ(storage_root_is_away(c.root.string(), c.files_listed), c.away);
    EXPECT_EQ(
        error_of([&] { require_present_storage_root(c.root.string(), "import", c.files_listed); }),
        c.away
            ? "The storage folder " + c.root.string() + " is not available: is its drive connected?"
            : "");
  }
  // An empty root is not away; it is refused separately, as the unset-root sentence above shows.
  EXPECT_FALSE(storage_root_is_away("", true));
}

}  // namespace
}  // namespace kestrova
