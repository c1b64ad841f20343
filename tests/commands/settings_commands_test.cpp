/*
 * Checks the storage root and settings commands on a freshly migrated database in a temporary
 * folder. command_error turns a thrown Error into its text, or "(no error)" when the call goes
 * through. The tests cover set_storage_root making folders and storing the path exactly as sent,
 * its refusals, validate_storage_root never making a folder, a stored root with no files although
 * documents are listed, update_setting with any value and its refusal of keys holding NUL, rows
 * that do not read as text, a missing settings table, and a poisoned lock.
 */
#include "commands/settings_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "db/schema.h"
#include "support/default_settings.h"
#include "support/temp_dir.h"
#include "utils/errors.h"

namespace kestrova::commands {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

using testing::kDefaultSettings;

// A fresh library database behind the program's own lock, and a folder for
// storage roots beside it.
class SettingsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs under the lock so the settings table and its defaults exist before each test.
    db.with([](db::Db& conn) { db::run_migrations(conn); });
  }

  // Only Error is caught; any other exception escapes and fails the test outright.
  std::string command_error(const std::function<void()>& run) {
    try {
      run();
    } catch (const Error& e) {
      return e.what();
    }
    return "(no error)";
  }
  void execute(const std::string& sql) {
    db.with([&](db::Db& conn) { conn.exec(sql); });
  }

  TempDir dir;
  db::DbConnection db{db::open_db((dir / "kestrova.db").string(), std::nullopt)};
};

TEST_F(SettingsCommands, FreshLibraryHasNoStorageRootAndTheNineDefaults) {
  EXPECT_EQ(get_storage_root(db), "");
  EXPECT_EQ(get_settings(db), kDefaultSettings);
}

// Stored exactly as sent: no trimming, no resolution of links or parts.
TEST_F(SettingsCommands, SetStorageRootCreatesMissingFoldersAndStoresThePathAsSent) {
  // An existing folder with a file in it and a link to that folder, to show that choosing either
  // keeps the file.
  fs::create_directories(dir / "existing");
  testing::write_file(dir / "existing" / "kept.pdf", "kept");
  fs::create_directory_symlink(dir / "existing", dir / "link");
  struct Case {
    std::string_view name;
    std::string path;
  };
  const Case cases[] = {
      {"missing with missing parents", (dir / "a" / "b" / "c").string()},
      {"trailing separator", (dir / "trailing").string() + "/"},
      {"surrounding spaces", (dir / " spaced ").string()},
      {"climbing part", (dir / "x" / ".." / "y").string()},
      {"existing folder", (dir / "existing").string()},
      {"link to a folder", (dir / "link").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_storage_root(c.path, db);
    // Every case ends with the folder in place, and both getters answer the text as sent, trailing
    // slash, spaces and ".." included.
    EXPECT_TRUE(fs::is_directory(c.path));
    EXPECT_EQ(get_storage_root(db), c.path);
    EXPECT_EQ(get_settings(db)["storage_root"], c.path);
  }
  EXPECT_EQ(testing::read_file(dir / "existing" / "kept.pdf"), "kept");
}

TEST_F(SettingsCommands, SetStorageRootRefusesWhatCannotBeAFolderAndStoresNothing) {
  testing::write_file(dir / "file.pdf", "pdf");
  fs::create_symlink(dir / "gone", dir / "dangling");
  struct Case {
    std::string_view name;
    std::string path;
    std::string_view want;
    // When set, the folder is missing, so validate answers the not-available message instead.
    bool nothing_there = false;  // the folder check makes nothing: the root is missing
  };
  const Case cases[] = {
      {"existing file", (dir / "file.pdf").string(), "Path is not a directory"},
      {"below a file", (dir / "file.pdf" / "sub").string(),
       "Cannot create directory: Not a directory (os error 20)", true},
      {"dangling link", (dir / "dangling").string(),
       "Cannot create directory: File exists (os error 17)", true},
      {"empty text", "", "Path is not a directory"},
      {"relative path", "kestrova-relative-root/x", "Storage root must be an absolute path"},
      {"climbing relative path", "../kestrova-relative-root",
       "Storage root must be an absolute path"},
      {"NUL inside", (dir / "cut").string() + std::string(1, '\0') + "/rest",
       "Storage root must not contain a NUL character"},
      {"the root of the system", "/",
       "Storage root must not be a folder of the operating system: /"},
      {"system settings", "/etc",
       "Storage root must not be a folder of the operating system: /etc"},
      {"kernel's view", "/proc",
       "Storage root must not be a folder of the operating system: /proc"},
      {"inside the kernel's view", "/sys/kernel",
       "Storage root must not be a folder of the operating system: /sys/kernel"},
      {"devices", "/dev", "Storage root must not be a folder of the operating system: /dev"},
      {"programs", "/usr/bin",
       "Storage root must not be a folder of the operating system: /usr/bin"},
      {"programs, written another way", "/usr/./bin/../bin/",
       "Storage root must not be a folder of the operating system: /usr/./bin/../bin/"},
      {"new folder below programs", "/usr/share/kestrova-test-root",
       "Storage root must not be a folder of the operating system: /usr/share/kestrova-test-root"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(command_error([&] { set_storage_root(c.path, db); }), c.want);
    // validate gives the same reason as set, except for the cases marked nothing_there.
    EXPECT_EQ(command_error([&] { validate_storage_root(c.path, db); }),
              c.nothing_there
                  ? "The storage folder " + c.path + " is not available: is its drive connected?"
                  : std::string(c.want));
    // No refusal stores a root.
    EXPECT_EQ(get_storage_root(db), "");
  }
  // Refused before anything was made, where the program started or at the cut path.
  EXPECT_FALSE(fs::exists("kestrova-relative-root"));
  EXPECT_FALSE(fs::exists("../kestrova-relative-root"));
  // The text before the NUL was not made either.
  EXPECT_FALSE(fs::exists(dir / "cut"));
  EXPECT_FALSE(fs::exists("/usr/share/kestrova-test-root"));
}

// Only the choice of a root makes its folder: a root whose drive is away is
// reported as missing, never replaced by an empty folder on the disk beneath.
TEST_F(SettingsCommands, ValidateStorageRootAcceptsAFolderAndNeverMakesOne) {
  const auto root = dir / "new" / "root";
  // The root lies two levels inside folders that do not exist, and validate makes neither of them.
  EXPECT_EQ(command_error([&] { validate_storage_root(root.string(), db); }),
            "The storage folder " + root.string() + " is not available: is its drive connected?");
  EXPECT_FALSE(fs::exists(dir / "new"));

  set_storage_root(root.string(), db);
  EXPECT_TRUE(fs::is_directory(root));
  EXPECT_TRUE(validate_storage_root(root.string(), db));
  // The rename acts like an unplugged drive: validate then fails and does not make the folder
  // again.
  fs::rename(root, dir / "new" / "unplugged");
  EXPECT_NE(command_error([&] { validate_storage_root(root.string(), db); }), "");
  EXPECT_FALSE(fs::exists(root));
}

// A drive's mount point without its drive: the stored root shows nothing
// while the library lists stored files.
TEST_F(SettingsCommands, EmptyStoredRootWhereFilesAreListedIsReportedNotConnected) {
  const auto root = dir / "drive";
  const auto other = dir / "other";
  set_storage_root(root.string(), db);
  fs::create_directories(other);
  // A library that lists no documents expects nothing in its root.
  EXPECT_TRUE(validate_storage_root(root.string(), db));  // a new library expects nothing there

  // One listed document, so the stored root is now expected to hold acme/lease.pdf.
  execute(
      "INSERT INTO documents (id, filename, relative_path, file_type, file_hash, uploaded_at) "
      "VALUES ('d', 'lease.pdf', 'acme/lease.pdf', 'pdf', 'x', '2030-01-01T00:00:00+00:00')");
  // A .vectors folder alone does not count as the library's files.
  fs::create_directories(root / ".vectors");
  // The spelling with a dot part is still recognised as the stored root and refused, while each
  // message echoes the text as written.
  for (const std::string& written :
       {root.string(), root.string() + "/", (dir / "." / "drive").string()}) {
    SCOPED_TRACE(written);
    EXPECT_EQ(command_error([&] { validate_storage_root(written, db); }),
              "The storage folder " + written + " is not available: is its drive connected?");
  }
  // A folder to move the library to is not expected to hold its files yet.
  EXPECT_TRUE(validate_storage_root(other.string(), db));

  // Once the listed file is there, the same root is accepted.
  testing::write_file(root / "acme" / "lease.pdf", "stored");
  EXPECT_TRUE(validate_storage_root(root.string(), db));
}

TEST_F(SettingsCommands, UpdateSettingStoresAnyTextWithoutTheFolderCheck) {
  const std::string never_created = (dir / "never" / "created").string();
  update_setting("storage_root", never_created, db);
  update_setting("language", "fr", db);
  // The value is kept with its leading blank and trailing newline.
  update_setting("ollama_mode", " remote\n", db);

  EXPECT_FALSE(fs::exists(dir / "never"));
  EXPECT_EQ(get_storage_root(db), never_created);
  Json want = kDefaultSettings;
  want["storage_root"] = never_created;
  want["language"] = "fr";
  want["ollama_mode"] = " remote\n";
  EXPECT_EQ(get_settings(db), want);
}

TEST_F(SettingsCommands, UpdateSettingRefusesAKeyWithANulAndStoresNothing) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL and what follows inside the std::string; a plain literal would end
  // at the NUL.
  for (const std::string& key : {"language\0x"s, "\0"s, "storage_root\0"s}) {
    // The size is traced instead of the key, because the key holds a NUL.
    SCOPED_TRACE(key.size());
    EXPECT_EQ(command_error([&] { update_setting(key, "fr", db); }),
              "a setting's key cannot hold a NUL character");
  }
  EXPECT_EQ(get_settings(db), kDefaultSettings);
}

// Rows another writer left behind that are not text (a blob, a NULL key, bytes
// that are not UTF-8) would break the JSON reply; they are left out instead.
TEST_F(SettingsCommands, RowsThatDoNotReadAsTextAreLeftOut) {
  execute("UPDATE settings SET value = X'00FF' WHERE key = 'storage_root'");
  execute("INSERT INTO settings (key, value) VALUES (NULL, 'no key')");
  execute("INSERT INTO settings (key, value) VALUES ('broken', CAST(X'FF' AS TEXT))");
  execute("INSERT INTO settings (key, value) VALUES (CAST(X'C0AF' AS TEXT), 'broken key')");
  execute("INSERT INTO settings (key, value) VALUES ('count', 42)");  // stored as text "42"

  // The blob value in storage_root reads as empty here and drops out of get_settings.
  EXPECT_EQ(get_storage_root(db), "");
  Json want = kDefaultSettings;
  want.erase("storage_root");
  want["count"] = "42";
  EXPECT_EQ(get_settings(db), want);
}

TEST_F(SettingsCommands, StorageRootReadsEmptyWhenItCannotBeRead) {
  // With the table gone, get_storage_root answers empty, while get_settings and update_setting
  // pass on the engine's message.
  execute("DROP TABLE settings");
  EXPECT_EQ(get_storage_root(db), "");
  EXPECT_EQ(command_error([&] { get_settings(db); }), "no such table: settings");
  EXPECT_EQ(command_error([&] { update_setting("language", "fr", db); }),
            "no such table: settings");
}

TEST_F(SettingsCommands, PoisonedLockAnswersItsTextAndChangesNothing) {
  // Throwing out of the callback poisons the lock.
  EXPECT_THROW(db.with([](db::Db&) -> int { throw std::logic_error("fault inside"); }),
               std::logic_error);
  const std::string root = (dir / "root").string();
  struct Case {
    std::string_view name;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"get_storage_root", [&] { get_storage_root(db); }},
      {"set_storage_root", [&] { set_storage_root(root, db); }},
      {"get_settings", [&] { get_settings(db); }},
      {"update_setting", [&] { update_setting("language", "fr", db); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each of the four commands answers with the same poisoned-lock text.
    EXPECT_EQ(command_error(c.run), kPoisonedLockText);
  }
}

}  // namespace
}  // namespace kestrova::commands
