#include "shell/file_access.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kestrova::shell {
namespace {

namespace fs = std::filesystem;

TEST(FileAddress, ReadsTheAbsolutePathTheAddressEncodes) {
  struct Case {
    std::string_view uri;
    std::optional<std::string_view> want;
  };
  const Case cases[] = {
      {"asset://localhost/%2Fhome%2Fana%2FClients%2Fa%20b.pdf", "/home/ana/Clients/a b.pdf"},
      {"asset://localhost/home/ana/a.pdf", "/home/ana/a.pdf"},
      {"asset://localhost/%2Ftmp%2F%E6%96%87.png?v=2#page", "/tmp/\xE6\x96\x87.png"},
      {"asset://localhost/%2Ftmp%2Fa%2", std::nullopt},
      {"asset://localhost/%2Ftmp%2Fa%zz", std::nullopt},
      {"asset://localhost/%2Ftmp%2Fa%00.pdf", std::nullopt},
      {"asset://localhost/", std::nullopt},
      {"asset://evil.example/%2Fetc%2Fpasswd", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    const auto path = path_of_file_address(c.uri);
    ASSERT_EQ(path.has_value(), c.want.has_value());
    if (path) {
      EXPECT_EQ(path->string(), *c.want);
    }
  }
}

class PermittedFile : public ::testing::Test {
 protected:
  PermittedFile() {
    testing::write_file(storage_ / "Dupont" / "passport.pdf", "pdf");
    testing::write_file(app_data_ / "pre-update-snapshots" / "a.db", "db");
    testing::write_file(dir_ / "storage-other" / "secret.txt", "secret");
    testing::write_file(dir_ / "elsewhere" / "notes.txt", "notes");
    fs::create_symlink(dir_ / "elsewhere" / "notes.txt", storage_ / "link-out.txt");
    fs::create_symlink(storage_ / "Dupont", dir_ / "elsewhere" / "link-in");
  }

  std::optional<fs::path> permitted(const fs::path& path, const fs::path& storage_root) const {
    const fs::path roots[] = {storage_root, app_data_};
    return permitted_file(path, roots);
  }

  testing::TempDir dir_;
  const fs::path storage_ = dir_ / "storage";
  const fs::path app_data_ = dir_ / "com.kestrova.app";
};

TEST_F(PermittedFile, ServesFilesUnderTheStorageRootAndTheAppDataFolderOnly) {
  struct Case {
    std::string_view name;
    fs::path path;
    std::optional<fs::path> want;
  };
  const Case cases[] = {
      {"a stored file", storage_ / "Dupont" / "passport.pdf", storage_ / "Dupont" / "passport.pdf"},
      {"a file of the app data folder", app_data_ / "pre-update-snapshots" / "a.db",
       app_data_ / "pre-update-snapshots" / "a.db"},
      {"a file elsewhere", dir_ / "elsewhere" / "notes.txt", std::nullopt},
      {"a folder whose name starts like the root", dir_ / "storage-other" / "secret.txt",
       std::nullopt},
      {"a climb out of the root", storage_ / ".." / "elsewhere" / "notes.txt", std::nullopt},
      {"a link in the root to a file outside", storage_ / "link-out.txt", std::nullopt},
      {"a link outside to a folder in the root", dir_ / "elsewhere" / "link-in" / "passport.pdf",
       storage_ / "Dupont" / "passport.pdf"},
      {"a folder", storage_ / "Dupont", std::nullopt},
      {"a missing file", storage_ / "Dupont" / "missing.pdf", std::nullopt},
      {"the system's files", "/etc/passwd", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(permitted(c.path, storage_), c.want);
  }
}

TEST_F(PermittedFile, WithoutAStorageRootOnlyTheAppDataFolderServes) {
  for (const fs::path& root : {fs::path(), fs::path("relative/storage"), dir_ / "gone"}) {
    SCOPED_TRACE(root);
    EXPECT_FALSE(permitted(storage_ / "Dupont" / "passport.pdf", root));
    EXPECT_TRUE(permitted(app_data_ / "pre-update-snapshots" / "a.db", root));
  }
}

TEST(ServedContentType, NamesImagesTheLibraryKeepsNoTypeFor) {
  struct Case {
    std::string_view filename;
    std::string_view want;
  };
  const Case cases[] = {
      {"scan.pdf", "application/pdf"},
      {"photo.JPG", "image/jpeg"},
      {"anim.gif", "image/gif"},
      {"photo.webp", "image/webp"},
      {"old.BMP", "image/bmp"},
      {"fax.tiff", "image/tiff"},
      {"fax.tif", "image/tiff"},
      {"mail.eml", "message/rfc822"},
      {"notes.bin", "application/octet-stream"},
      {"gif", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filename);
    EXPECT_EQ(served_content_type(c.filename), c.want);
  }
}

}  // namespace
}  // namespace kestrova::shell
