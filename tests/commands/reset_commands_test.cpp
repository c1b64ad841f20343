/*
 * Checks what reset_app removes and what it keeps. Each test starts from a library with rows in
 * many tables, a remembered key in a memory store, a private HOME and stub programs. It then calls
 * reset_app with a storage root text, the guarded connection and a secret store. The tests cover
 * the background timer, the key, an unreachable keyring, emptied tables against rows that survive
 * while foreign keys are off, the vector index under the root (also as a link), a delete the
 * database refuses partway, and a poisoned lock that must stop everything before it starts.
 */
#include "commands/reset_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands/settings_commands.h"
#include "db/connection.h"
#include "support/default_settings.h"
#include "support/scoped_env.h"
#include "support/stub_programs.h"
#include "support/test_library.h"
#include "utils/errors.h"

namespace kestrova::commands {
namespace {

namespace fs = std::filesystem;

using testing::kDefaultSettings;

// A library with content in every kind of table, the program's own guarded
// connection to the same file, a remembered key, and a private HOME where the
// background job would be.
class ResetApp : public ::testing::Test {
 protected:
  // Every inserted row hangs off archive a1 or document d1. onboarding_complete and two extra keys
  // are changed so that a reset has settings to undo.
  void SetUp() override {
    library.add_archive("a1");
    library.add_document("a1", "d1");
    execute(R"(
      INSERT INTO reminders (id, archive_id, document_id, type, title, due_date, created_at)
        VALUES ('r1', 'a1', 'd1', 'expiry', 'Passport', '2030-01-01', '2024-01-01T00:00:00+00:00');
      INSERT INTO activity_log (id, archive_id, kind, created_at)
        VALUES ('l1', 'a1', 'upload', '2024-01-01T00:00:00+00:00');
      INSERT INTO processing_jobs (id, document_id, archive_id, job_type, created_at, updated_at)
        VALUES ('j1', 'd1', 'a1', 'ocr', '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00');
      INSERT INTO notifications (id, kind, title, archive_id, document_id, created_at)
        VALUES ('n1', 'reminder', 'Due', 'a1', 'd1', '2024-01-01T00:00:00+00:00');
      INSERT INTO saved_views (id, name, page, created_at)
        VALUES ('v1', 'Mine', 'documents', '2024-01-01T00:00:00+00:00');
      UPDATE settings SET value = 'true' WHERE key = 'onboarding_complete';
      INSERT INTO settings (key, value) VALUES ('db_encrypted', 'true'), ('ollama_mode', 'remote');
    )");
  }

  // Goes through the guarded connection's with, so it takes the same lock that reset_app takes.
  void execute(const std::string& sql) {
    db.with([&](db::Db& conn) { conn.exec(sql); });
  }
  // Reads through the library's own handle rather than the guarded connection, so it still works
  // after a test has poisoned that lock.
  int64_t count(std::string_view table) {
    return std::stoll(library.scalar("SELECT COUNT(*) FROM " + std::string(table)));
  }
  // Asks the guarded connection itself, because SQLite keeps the foreign_keys setting per
  // connection; "1" means enforcement is on.
  std::string foreign_keys() {
    return db.with([](db::Db& conn) {
      return db::query_one(conn, "PRAGMA foreign_keys",
                           [](const db::Statement& st) { return st.text(0); });
    });
  }

  testing::TestLibrary library;
  // A second connection to the library's file, opened without a key.
  db::DbConnection db{db::open_db((library.data_dir() / "kestrova.db").string(), std::nullopt)};
  // Starts out holding a key, so tests can see whether the reset removed it.
  platform::MemorySecretStore secrets{"remembered key"};
  testing::TempDir home;
  // Declared after home so it is built once the folder exists; members are destroyed in reverse
  // order, so HOME is restored before the folder goes.
  testing::ScopedEnv home_env{"HOME", home.path().string()};
  testing::StubPrograms stubs;
};

// A desktop keyring that cannot be reached.
class UnreachableStore : public platform::SecretStore {
 public:
  // Every call throws, on reads and writes alike.
  std::optional<std::string> get() override { throw Error("keyring gone"); }
  void set(const std::string&) override { throw Error("keyring gone"); }
  void remove() override { throw Error("keyring gone"); }
};

TEST_F(ResetApp, RemovesTheBackgroundJobAndTheRememberedKey) {
  // A stub systemctl that exits 0, so any call to it during the reset succeeds without reaching
  // the real service manager.
  stubs.add("systemctl", "exit 0");
  const fs::path timer = home / ".config/systemd/user/com.kestrova.reminders.timer";
  testing::write_file(timer, "[Timer]");

  // An empty storage root text means the vector index step touches no folder, as a later test
  // shows.
  reset_app("", db, secrets);

  EXPECT_FALSE(fs::exists(timer));
  EXPECT_EQ(secrets.get(), std::nullopt);
}

TEST_F(ResetApp, UnreachableKeyStoreDoesNotFailTheReset) {
  UnreachableStore unreachable;
  // All three store calls throw, yet the archives are still emptied, so the database part of the
  // reset went ahead.
  reset_app("", db, unreachable);
  EXPECT_EQ(count("archives"), 0);
}

TEST_F(ResetApp, EmptiesTheLibraryAndBringsBackTheDefaults) {
  reset_app("", db, secrets);

  // The two full-text tables are expected to be emptied along with the tables they index.
  for (const auto table : {"archives", "documents", "archive_documents", "documents_fts",
                           "archives_fts", "reminders", "activity_log"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(count(table), 0);
  }
  // Enforcement is off while the documents go, so their cascades do not run.
  for (const auto table : {"processing_jobs", "notifications", "saved_views"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(count(table), 1);
  }
  // Equality with the defaults shows that onboarding_complete was set back and that the two added
  // keys are gone.
  EXPECT_EQ(get_settings(db), kDefaultSettings);
  EXPECT_EQ(foreign_keys(), "1");
}

TEST_F(ResetApp, RemovesOnlyTheVectorIndexUnderTheStorageRoot) {
  const auto root = library.storage_root();
  // The index is nested two folders deep, so removing it has to be recursive.
  testing::write_file(root / ".vectors" / "index" / "part.bin", "vectors");
  const std::string document_file = library.file_of("a1/d1.pdf").string();

  reset_app(root.string(), db, secrets);

  EXPECT_FALSE(fs::exists(root / ".vectors"));
  // The document file sits under the same root and must outlive the index removal.
  EXPECT_TRUE(fs::exists(document_file));
}

TEST_F(ResetApp, EmptyStorageRootOrNoVectorIndexLeavesEveryFolderAlone) {
  const auto root = library.storage_root();
  // .vectors exists, but with no root given the reset must not find it.
  testing::write_file(root / ".vectors" / "part.bin", "vectors");
  reset_app("", db, secrets);
  EXPECT_TRUE(fs::exists(root / ".vectors" / "part.bin"));

  fs::remove_all(root / ".vectors");
  // With a root given but no .vectors folder, the reset must neither fail nor touch the documents.
  reset_app(root.string(), db, secrets);
  EXPECT_TRUE(fs::exists(library.file_of("a1/d1.pdf")));
}

TEST_F(ResetApp, VectorIndexThatIsALinkGoesWithoutItsTarget) {
  const auto root = library.storage_root();
  const auto elsewhere = library.data_dir() / "elsewhere";
  testing::write_file(elsewhere / "part.bin", "vectors");
  // .vectors is a link to a folder outside the storage root.
  fs::create_directory_symlink(elsewhere, root / ".vectors");

  reset_app(root.string(), db, secrets);

  // symlink_status looks at the link itself; a plain exists would follow it to the target, which
  // is still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / ".vectors")));
  EXPECT_EQ(testing::read_file(elsewhere / "part.bin"), "vectors");
}

// A DELETE that the database refuses stops the reset there: the tables
// before it stay emptied, the ones after it keep their rows, and foreign
// keys are enforced again.
TEST_F(ResetApp, RefusedDeleteStopsTheResetWithForeignKeysBackOn) {
  // The trigger aborts every DELETE on archives with its own message, and the reset passes that
  // message on as an Error.
  execute(R"(CREATE TRIGGER refuse_archive_delete BEFORE DELETE ON archives
             BEGIN SELECT RAISE(ABORT, 'archives are kept'); END)");
  try {
    reset_app("", db, secrets);
    FAIL() << "the reset went through a refused delete";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "archives are kept");
  }
  EXPECT_EQ(foreign_keys(), "1");
  // activity_log and reminders are emptied before archives, so they are already empty, while the
  // documents and the settings come later and keep their values.
  EXPECT_EQ(count("activity_log"), 0);
  EXPECT_EQ(count("reminders"), 0);
  EXPECT_EQ(count("archives"), 1);
  EXPECT_EQ(count("documents"), 1);
  EXPECT_EQ(library.scalar("SELECT value FROM settings WHERE key = 'onboarding_complete'"), "true");
}

TEST_F(ResetApp, PoisonedLockChangesNothing) {
  // Throwing out of the callback poisons the lock; the reset that follows must fail with
  // kPoisonedLockText before touching rows, the index or the key.
  EXPECT_THROW(db.with([](db::Db&) -> int { throw std::logic_error("fault inside"); }),
               std::logic_error);
  testing::write_file(library.storage_root() / ".vectors" / "part.bin", "vectors");
  try {
    reset_app(library.storage_root().string(), db, secrets);
    FAIL() << "the reset ran behind a poisoned lock";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), kPoisonedLockText);
  }
  EXPECT_EQ(count("archives"), 1);
  EXPECT_TRUE(fs::exists(library.storage_root() / ".vectors" / "part.bin"));
  EXPECT_EQ(secrets.get(), "remembered key");
}

}  // namespace
}  // namespace kestrova::commands
