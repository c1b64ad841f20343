/*
 * Tests what setup_app does with a data folder at start: it opens plain and encrypted libraries
 * depending on what the secret store remembers, creates a missing folder and library, installs the
 * reminder job, and sweeps unfinished snapshot copies. When the file or its migrations fail, it
 * leaves a placeholder connection with the error text. The StagedRestore tests cover a restore
 * left behind as pending_restore.db plus pending_restore.json. They check the swap into
 * kestrova.db, which files are kept or removed when the swap or the staged copy fails, and how an
 * encrypted copy waits for its unlock or for a start-over. Every test first writes its files into
 * a TempDir, then starts, then inspects the state through the same db and db_init_error wrappers
 * the program uses.
 */
#include "app/setup.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/staged_restore.h"
#include "commands/crypto_commands.h"
#include "commands/reset_commands.h"
#include "db/connection.h"
#include "db/schema.h"
#include "support/folder_entries.h"
#include "support/scoped_env.h"
#include "support/stub_programs.h"
#include "support/temp_dir.h"
#include "support/zero_salt_library.h"
#include "utils/json_columns.h"

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::restore_files_left;
using testing::TempDir;
using testing::write_file;

// Creates and migrates a library at `path`, encrypted when `key` is given, then writes its
// storage_root. The empty default is for tests that do not look at the root. The UPDATE relies on
// the migrations having created a storage_root row; without one it would change nothing.
void make_library(const fs::path& path, const std::optional<std::string>& key,
                  const std::string& storage_root = "") {
  db::Db conn = db::open_db(path.string(), key);
  db::run_migrations(conn);
  db::execute(conn, "UPDATE settings SET value = ?1 WHERE key = 'storage_root'", storage_root);
}

// Reads one setting through the state's own connection, so a locked or placeholder library is seen
// exactly as the program sees it.
std::string setting(AppState& state, const std::string& key) {
  return state.db.with([&](db::Db& conn) {
    return db::query_one(
        conn, "SELECT value FROM settings WHERE key = ?1",
        [](const db::Statement& st) { return st.text(0); }, key);
  });
}

std::optional<std::string> init_error(AppState& state) {
  return state.db_init_error.with([](auto& text) { return text; });
}

// A DbError from the query counts as no schema, as happens on a placeholder or locked connection.
// The row callback returns 0 because only whether the query succeeds matters.
bool has_schema(AppState& state) {
  return state.db.with([](db::Db& conn) {
    try {
      db::query_one(conn, "SELECT COUNT(*) FROM settings", [](const db::Statement&) { return 0; });
      return true;
    } catch (const db::DbError&) {
      return false;
    }
  });
}

// Both branches give a MemorySecretStore, so "nothing remembered" is tested as an empty store,
// apart from the case of no store at all.
StartupOptions remembering(std::optional<std::string> key) {
  StartupOptions options;
  options.secrets = key ? std::make_shared<platform::MemorySecretStore>(*key)
                        : std::make_shared<platform::MemorySecretStore>();
  return options;
}

// A desktop keyring that cannot be reached.
class UnreachableStore : public platform::SecretStore {
 public:
  // Every operation throws, so the start must treat a failing store like a missing key: the test
  // expects a locked library and no error text.
  std::optional<std::string> get() override { throw Error("keyring gone"); }
  void set(const std::string&) override { throw Error("keyring gone"); }
  void remove() override { throw Error("keyring gone"); }
};

TEST(Setup, OpensThePlainLibraryAndStartsWithDefaultServiceAddresses) {
  TempDir dir;
  make_library(dir / "kestrova.db", std::nullopt, "/srv/docs");
  auto state = setup_app(dir.path(), {});
  EXPECT_FALSE(state->db_locked.load());
  EXPECT_EQ(init_error(*state), std::nullopt);
  EXPECT_EQ(setting(*state, "storage_root"), "/srv/docs");
  // Copies the config out while the wrapper holds it, so the checks below read one consistent
  // snapshot.
  auto config = state->runtime_config.with([](RuntimeConfig& c) { return c; });
  EXPECT_EQ(config.sidecar_port, 8765);
  EXPECT_EQ(config.ollama_url, "http://127.0.0.1:11434");
  EXPECT_EQ(config.bundled_ollama_url, config.ollama_url);
}

TEST(Setup, CreatesTheDataFolderAndANewLibrary) {
  TempDir dir;
  // Neither folder exists yet. The start creates both and a migrated library whose language
  // setting comes out as "en".
  auto state = setup_app(dir / "a" / "b", {});
  EXPECT_TRUE(fs::exists(dir / "a" / "b" / "kestrova.db"));
  EXPECT_EQ(setting(*state, "language"), "en");
}

TEST(Setup, EncryptedLibraryOutcomesDependOnTheRememberedKey) {
  struct Case {
    std::string_view name;
    StartupOptions options;
    bool want_locked;
  };
  // Every case opens the same library, encrypted with "it's-right". Only a store that returns
  // exactly that key unlocks it. A locked start still leaves db_init_error empty, since being
  // locked is not reported as an error.
  const Case cases[] = {
      {"no key store", {.secrets = nullptr}, true},
      {"nothing remembered", remembering(std::nullopt), true},
      {"wrong key remembered", remembering("wrong"), true},
      {"store fails", {.secrets = std::make_shared<UnreachableStore>()}, true},
      {"right key remembered", remembering("it's-right"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    make_library(dir / "kestrova.db", "it's-right");
    auto state = setup_app(dir.path(), c.options);
    EXPECT_EQ(state->db_locked.load(), c.want_locked);
    EXPECT_EQ(init_error(*state), std::nullopt);
    EXPECT_EQ(has_schema(*state), !c.want_locked);
    // When a store is given, the state must keep that same object (pointer equality); with a null
    // store nothing is compared.
    if (c.options.secrets) {
      EXPECT_EQ(state->secrets, c.options.secrets);
    }
  }
}

// The start that opens a zero-salt library with the remembered key encrypts
// it again under a fresh salt before anything else reads it.
TEST(Setup, TheRememberedKeyOpensAZeroSaltLibraryUnderAFreshSalt) {
  TempDir dir;
  // Builds an encrypted library with a zero salt and two archives. After the start, the salt must
  // differ, no kestrova_enc.db may be left beside it, and both rows must survive in id order.
  testing::make_zero_salt_library(
      dir / "kestrova.db", "it's-right",
      "INSERT INTO archives (id, name, type, created_at, updated_at) "
      "VALUES ('a1', 'Home', 'person', 't', 't'), ('a2', 'Work', 'company', 't', 't')");
  auto state = setup_app(dir.path(), remembering("it's-right"));
  ASSERT_FALSE(state->db_locked.load());
  EXPECT_NE(testing::salt_of(dir / "kestrova.db"), testing::kZeroSalt);
  EXPECT_FALSE(fs::exists(dir / "kestrova_enc.db"));
  EXPECT_EQ(state->db.with([](db::Db& conn) {
    return db::query_all(conn, "SELECT name FROM archives ORDER BY id",
                         [](const db::Statement& st) { return st.text(0); });
  }),
            (std::vector<std::string>{"Home", "Work"}));
  EXPECT_EQ(setting(*state, "db_encrypted"), "true");
}

// A reset forgets the key but leaves the file encrypted; a user without the
// key is offered to start over, and the start after that opens at once.
TEST(Setup, AResetEncryptedLibraryWithoutItsKeyCanStartOverEmpty) {
  TempDir home;
  // Points HOME at a private folder for the whole test, so the reset and the start-over touch only
  // files under it.
  testing::ScopedEnv home_env("HOME", home.path().string());
  TempDir dir;
  make_library(dir / "kestrova.db", "it's-right");
  auto secrets = std::make_shared<platform::MemorySecretStore>("it's-right");
  {
    // The inner scope destroys this first state, closing its connection, before the second
    // setup_app opens the same file.
    auto state = setup_app(dir.path(), {.secrets = secrets});
    ASSERT_FALSE(state->db_locked.load());
    // The reset makes the store forget the key but leaves the file encrypted, so the next start
    // with the same store comes up locked.
    commands::reset_app("", state->db, *state->secrets);
  }
  auto state = setup_app(dir.path(), {.secrets = secrets});
  ASSERT_TRUE(state->db_locked.load());

  // LibraryState holds references to the state's own members, so the command below changes this
  // running state in place.
  commands::LibraryState library{state->data_dir, state->db, state->db_locked, state->db_init_error,
                                 *state->secrets};
  commands::start_over_with_empty_library(library);
  EXPECT_FALSE(state->db_locked.load());
  EXPECT_EQ(setting(*state, "onboarding_complete"), "false");

  // Drops the second state before the third start, so the fresh library is opened by one state
  // only.
  state.reset();
  auto next = setup_app(dir.path(), {.secrets = secrets});
  EXPECT_FALSE(next->db_locked.load());
  EXPECT_TRUE(has_schema(*next));
}

// A private HOME where the reminder job's files land, and a scheduler that
// accepts everything.
class ReminderJobAtStart : public ::testing::Test {
 protected:
  // The stub makes systemctl exit 0, so enabling the job succeeds without a real scheduler.
  ReminderJobAtStart() { stubs.add("systemctl", "exit 0"); }

  TempDir home;
  testing::ScopedEnv home_env{"HOME", home.path().string()};
  testing::StubPrograms stubs;
  TempDir dir;
  // The user unit folder under the private HOME, where the timer and service files are expected.
  const fs::path units = home / ".config/systemd/user";
};

TEST_F(ReminderJobAtStart, InstallsTheJobOnlyWhenAskedTo) {
  const fs::path timer = units / "com.kestrova.reminders.timer";

  // The returned state is discarded at once; only the files on disk are checked. The second start
  // on the same folder asks for the job and gets it.
  setup_app(dir.path(), {});
  EXPECT_FALSE(fs::exists(timer));
  setup_app(dir.path(), {.background_job = services::JobScheduler::kSystemd});
  EXPECT_TRUE(fs::exists(timer));
}

TEST_F(ReminderJobAtStart, AFreshDataFolderGetsTheJobOnItsFirstStart) {
  // "fresh" does not exist before this start, so the folder and the job's three files all come
  // from one call.
  setup_app(dir / "fresh", {.background_job = services::JobScheduler::kSystemd});
  EXPECT_TRUE(fs::exists(units / "com.kestrova.reminders.timer"));
  EXPECT_TRUE(fs::exists(units / "com.kestrova.reminders.service"));
  EXPECT_TRUE(fs::exists(home / ".local/share/com.kestrova/check-reminders.sh"));
}

TEST(Setup, UnusableFileLeavesAnUnlockedPlaceholderWithTheErrorText) {
  TempDir dir;
  // The engine cannot open a directory as a database. The start stays unlocked, shows the engine's
  // text after "open failed: ", and the placeholder has no settings table.
  fs::create_directories(dir / "kestrova.db");  // a folder where the file should be
  auto state = setup_app(dir.path(), {});
  EXPECT_FALSE(state->db_locked.load());
  EXPECT_EQ(init_error(*state), "open failed: unable to open database file");
  EXPECT_FALSE(has_schema(*state));
}

TEST(Setup, StartSweepsSnapshotCopiesThatNeverFinished) {
  TempDir dir;
  const fs::path snapshots = dir / "pre-update-snapshots";
  // The empty .db and the hidden .part copy count as unfinished and are removed. The non-empty
  // copy is kept byte for byte.
  write_file(snapshots / "kestrova-20240101-000000.db", "");
  write_file(snapshots / ".kestrova-20240102-000000.db.part", "half a copy");
  write_file(snapshots / "kestrova-20240103-000000.db", "a whole one");
  auto state = setup_app(dir.path(), {});
  EXPECT_FALSE(fs::exists(snapshots / "kestrova-20240101-000000.db"));
  EXPECT_FALSE(fs::exists(snapshots / ".kestrova-20240102-000000.db.part"));
  EXPECT_EQ(read_file(snapshots / "kestrova-20240103-000000.db"), "a whole one");
}

TEST(Setup, FailedMaintenanceClosesTheLibraryAndKeepsItsText) {
  TempDir dir;
  {
    db::Db conn = db::open_db((dir / "kestrova.db").string(), std::nullopt);
    // An archives table of the wrong shape makes the migrations fail. rfind at position 0 below
    // checks that the text starts with "migrations failed: ".
    conn.exec("CREATE TABLE archives (something_else TEXT)");
  }
  auto state = setup_app(dir.path(), {});
  EXPECT_FALSE(state->db_locked.load());
  auto text = init_error(*state);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->rfind("migrations failed: ", 0), 0u) << *text;
}

TEST(StagedRestore, SwapsTheDatabaseAndHandsTheRootToMaintenance) {
  TempDir dir;
  make_library(dir / "kestrova.db", std::nullopt, "/old/root");
  make_library(dir / "pending_restore.db", std::nullopt, "/ignored");
  // Stale -wal and -shm files of the replaced database are written so the test can check that a
  // finished swap leaves no .replaced copies of them.
  write_file(dir / "kestrova.db-wal", "stale log of the replaced database");
  write_file(dir / "kestrova.db-shm", "stale");
  // The extra "x" key must be ignored. The marker's root wins over "/ignored", the root stored
  // inside the staged copy.
  write_file(dir / "pending_restore.json", R"({"new_storage_root":"/restored/root","x":1})");
  auto state = setup_app(dir.path(), {});
  EXPECT_EQ(setting(*state, "storage_root"), "/restored/root");
  EXPECT_FALSE(fs::exists(dir / "pending_restore.json"));
  EXPECT_FALSE(fs::exists(dir / "pending_restore.db"));
  EXPECT_FALSE(fs::exists(dir / "pending_restore_root.txt"));
  EXPECT_FALSE(fs::exists(dir / "kestrova.db-wal.replaced"));
  EXPECT_FALSE(fs::exists(dir / "kestrova.db-shm.replaced"));
}

TEST(StagedRestore, MarkerWithoutDatabaseIsDropped) {
  TempDir dir;
  write_file(dir / "pending_restore.json", R"({"new_storage_root":"/r"})");
  write_file(dir / "kestrova.db", "live");
  // With no staged database the marker alone is removed, and the live file is left untouched.
  apply_staged_restore(dir.path());
  EXPECT_FALSE(fs::exists(dir / "pending_restore.json"));
  EXPECT_EQ(read_file(dir / "kestrova.db"), "live");
  EXPECT_FALSE(fs::exists(dir / "pending_restore_root.txt"));
}

// A restore killed before its marker, by a version that kept no record of
// it, leaves a copy of the whole library that nothing would ever apply.
TEST(StagedRestore, StagedDatabaseWithoutAMarkerIsRemoved) {
  TempDir dir;
  make_library(dir / "kestrova.db", std::nullopt, "/live/root");
  make_library(dir / "pending_restore.db", std::nullopt, "/never/adopted");
  // A user's file with a similar name must survive; only the exact staged name without a marker is
  // removed.
  write_file(dir / "pending_restore.db.bak", "the user's");
  auto state = setup_app(dir.path(), {});
  EXPECT_FALSE(fs::exists(dir / "pending_restore.db"));
  EXPECT_TRUE(fs::exists(dir / "pending_restore.db.bak"));
  EXPECT_EQ(setting(*state, "storage_root"), "/live/root");
}

TEST(StagedRestore, DamagedMarkerStillSwapsButNamesNoRoot) {
  TempDir dir;
  // The marker cannot be parsed, yet the swap still happens. No pending_restore_root.txt is
  // written, so no root is carried over.
  write_file(dir / "pending_restore.json", "{not json");
  make_library(dir / "pending_restore.db", std::nullopt);
  const std::string restored = read_file(dir / "pending_restore.db");
  write_file(dir / "kestrova.db", "live");
  apply_staged_restore(dir.path());
  EXPECT_EQ(read_file(dir / "kestrova.db"), restored);
  EXPECT_FALSE(fs::exists(dir / "pending_restore.json"));
  EXPECT_FALSE(fs::exists(dir / "pending_restore_root.txt"));
}

// A root that is relative (it would name a folder wherever the program
// starts) or a folder of the system is handed on like a damaged marker's: not at all.
TEST(StagedRestore, MarkerRootThatCannotBeAStorageRootIsNotHandedOn) {
  // Relative paths and system folders. The expected root is the staged copy's own
  // "/backed/up/root", so a refused root leaves the restored library's value in place.
  const std::string cases[] = {"restored/root", "./restored", "../restored", "/",   "/etc",
                               "/usr/bin",      "/proc",      "/sys/kernel", "/dev"};
  for (const auto& root : cases) {
    SCOPED_TRACE(root);
    TempDir dir;
    make_library(dir / "kestrova.db", std::nullopt, "/old/root");
    make_library(dir / "pending_restore.db", std::nullopt, "/backed/up/root");
    write_file(dir / "pending_restore.json", OrderedJson{{"new_storage_root", root}}.dump());
    auto state = setup_app(dir.path(), {});
    EXPECT_EQ(setting(*state, "storage_root"), "/backed/up/root");
    EXPECT_FALSE(fs::exists(dir / "pending_restore.json"));
    EXPECT_FALSE(fs::exists(dir / "pending_restore_root.txt"));
  }
}

TEST(StagedRestore, ImpossibleSwapKeepsAllThreeFilesForTheNextStart) {
  TempDir dir;
  write_file(dir / "pending_restore.json", R"({"new_storage_root":"/r"})");
  make_library(dir / "pending_restore.db", std::nullopt);
  const std::string restored = read_file(dir / "pending_restore.db");
  // kestrova.db is a non-empty folder, so the replace fails. The marker, the staged copy and the
  // folder all stay for the next start.
  write_file(dir / "kestrova.db" / "occupied", "x");  // a non-empty folder cannot be replaced
  apply_staged_restore(dir.path());
  EXPECT_TRUE(fs::exists(dir / "pending_restore.json"));
  EXPECT_EQ(read_file(dir / "pending_restore.db"), restored);
  EXPECT_TRUE(fs::exists(dir / "kestrova.db" / "occupied"));
  EXPECT_FALSE(fs::exists(dir / "pending_restore_root.txt"));
}

TEST(StagedRestore, FailedSwapKeepsTheLiveWriteAheadLog) {
  TempDir dir;
  write_file(dir / "pending_restore.json", R"({"new_storage_root":"/r"})");
  make_library(dir / "pending_restore.db", std::nullopt);
  write_file(dir / "kestrova.db" / "occupied", "x");
  // The live log must not be moved aside when the swap cannot happen.
  write_file(dir / "kestrova.db-wal", "last commits of the live library");
  apply_staged_restore(dir.path());
  EXPECT_EQ(read_file(dir / "kestrova.db-wal"), "last commits of the live library");
  EXPECT_FALSE(fs::exists(dir / "kestrova.db-wal.replaced"));
}

// The live library as a kill leaves it, its last commit only in its log:
// storage root "/old/root" in the file, setting "last_commit" in the log.
void make_live_library_with_log(const fs::path& data_dir) {
  TempDir scratch;
  const fs::path file = scratch / "kestrova.db";
  make_library(file, std::nullopt, "/old/root");
  db::Db conn = db::open_db(file.string(), std::nullopt);
  // With autocheckpoint off, the new setting stays only in the -wal file, not in the main file.
  conn.exec("PRAGMA wal_autocheckpoint = 0");
  db::execute(conn, "INSERT INTO settings (key, value) VALUES ('last_commit', 'in the log')");
  // Copied while the connection holds them open, as a kill would leave them.
  fs::copy_file(file, data_dir / "kestrova.db");
  fs::copy_file(fs::path(file).concat("-wal"), data_dir / "kestrova.db-wal");
}

// A staged copy that is not a library, be it damaged after the restore
// verified it, must never take the live library's place nor cost it its log.
TEST(StagedRestore, LibraryThatCannotOpenLeavesTheLiveOneWithItsLog) {
  // Two expected prefixes: kRefused for a copy judged not to be a library, kPutBack for one that
  // opened but whose migrations failed.
  constexpr std::string_view kRefused =
      "The backup could not be restored: its copy of the library is not a Kestrova library (";
  constexpr std::string_view kPutBack =
      "The backup could not be restored: its copy of the library did not open (migrations failed: ";
  const std::string plain_marker = R"({"new_storage_root":"/restored/root","encrypted":false})";
  struct Case {
    std::string name;
    std::function<void(const fs::path& staged)> make_staged;
    std::string marker;
    std::string_view want_prefix;
  };
  const Case cases[] = {
      {"noise over a copy verified plain",
       [](const fs::path& staged) {
         // 64 KiB of filler from a fixed arithmetic pattern, the same on every run.
         std::string noise(64 << 10, '\0');
         for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 31 >> 2);
         write_file(staged, noise);
       },
       plain_marker, kRefused},
      {"damaged pages",
       [](const fs::path& staged) {
         make_library(staged, std::nullopt, "/backed/up");
         std::string bytes = read_file(staged);
         // Overwrites bytes 4096 through 12287 of an otherwise valid library.
         std::fill(bytes.begin() + 4096, bytes.begin() + 3 * 4096, '\x5a');
         write_file(staged, bytes);
       },
       plain_marker, kRefused},
      {"another program's database, staged by an older marker",
       [](const fs::path& staged) {
         // A valid database holding only a notes table. Its marker has no "encrypted" field, as an
         // older marker would.
         db::Db other = db::open_db(staged.string(), std::nullopt);
         other.exec("CREATE TABLE notes (body TEXT)");
       },
       R"({"new_storage_root":"/restored/root"})", kRefused},
      {"a library whose start-up work fails",
       [](const fs::path& staged) {
         db::Db other = db::open_db(staged.string(), std::nullopt);
         // Has the expected table names but an archives table of the wrong shape. It is accepted
         // as a library, so it fails later, in the migrations.
         other.exec(
             "CREATE TABLE archives (something_else TEXT); CREATE TABLE documents (x);"
             "CREATE TABLE archive_documents (x); CREATE TABLE settings (key, value)");
       },
       plain_marker, kPutBack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    make_live_library_with_log(dir.path());
    const std::string live = read_file(dir / "kestrova.db");
    const std::string log = read_file(dir / "kestrova.db-wal");
    c.make_staged(dir / "pending_restore.db");
    write_file(dir / "pending_restore.json", c.marker);

    auto state = setup_app(dir.path(), {});
    const auto text = init_error(*state);
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->starts_with(c.want_prefix)) << *text;
    EXPECT_TRUE(text->ends_with(std::string(kRestoreKeptLibraryText))) << *text;
    EXPECT_FALSE(state->db_locked.load());
    // Whatever the failure, no restore file may remain, and the live file and its log must be
    // byte-identical to before.
    EXPECT_EQ(restore_files_left(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(read_file(dir / "kestrova.db"), live);
    EXPECT_EQ(read_file(dir / "kestrova.db-wal"), log);

    // Retry opens the library as it was, its last commit and its root with it.
    EXPECT_EQ(reopen_library(*state), std::nullopt);
    // last_commit lives only in the log, so seeing it proves the log was kept and read together
    // with its file.
    EXPECT_EQ(setting(*state, "last_commit"), "in the log");
    EXPECT_EQ(setting(*state, "storage_root"), "/old/root");
  }
}

// An encrypted copy can be checked only with its key: the library it
// replaced stays, with its log, until the restored one is unlocked.
TEST(StagedRestore, EncryptedRestoreKeepsTheReplacedLibraryUntilItIsUnlocked) {
  TempDir dir;
  make_live_library_with_log(dir.path());
  const std::string log = read_file(dir / "kestrova.db-wal");
  make_library(dir / "pending_restore.db", "the backup's key", "/backed/up");
  write_file(dir / "pending_restore.json",
             R"({"new_storage_root":"/restored/root","encrypted":true})");
  // The restored root waits for the unlock too.
  const std::vector<std::string> kept = {"kestrova.db-wal.replaced", "kestrova.db.replaced",
                                         "pending_restore_root.txt"};
  // Two starts without the key: both are locked, with the same kept files, so the wait survives
  // restarts.
  for (const char* start : {"first start", "next start"}) {
    SCOPED_TRACE(start);
    auto state = setup_app(dir.path(), {});
    EXPECT_TRUE(state->db_locked.load());
    EXPECT_EQ(restore_files_left(dir.path()), kept);
    EXPECT_EQ(read_file(dir / "kestrova.db-wal.replaced"), log);
  }
  auto state = setup_app(dir.path(), {});
  commands::LibraryState library{state->data_dir, state->db, state->db_locked, state->db_init_error,
                                 *state->secrets};
  // Unlocking with the backup's key applies the pending root and removes every kept file.
  commands::unlock_database(library, "the backup's key");
  EXPECT_EQ(setting(*state, "storage_root"), "/restored/root");
  EXPECT_EQ(restore_files_left(dir.path()), std::vector<std::string>{});
}

// Nobody has the restored copy's key: starting over brings back the library
// it replaced, not an empty one, and not on the restored root.
TEST(StagedRestore, StartingOverFromALockedRestoreBringsBackTheReplacedLibrary) {
  TempDir dir;
  make_live_library_with_log(dir.path());
  make_library(dir / "pending_restore.db", "a key nobody has", "/backed/up");
  write_file(dir / "pending_restore.json",
             R"({"new_storage_root":"/restored/root","encrypted":true})");
  auto state = setup_app(dir.path(), {});
  ASSERT_TRUE(state->db_locked.load());
  commands::LibraryState library{state->data_dir, state->db, state->db_locked, state->db_init_error,
                                 *state->secrets};
  // Starting over brings back the replaced library with its log and old root, not an empty library
  // on the restored root.
  commands::start_over_with_empty_library(library);
  EXPECT_FALSE(state->db_locked.load());
  EXPECT_EQ(setting(*state, "last_commit"), "in the log");
  EXPECT_EQ(setting(*state, "storage_root"), "/old/root");
  EXPECT_EQ(restore_files_left(dir.path()), std::vector<std::string>{});
}

TEST(StagedRestore, MarkerForms) {
  struct Case {
    std::string_view text;
    std::optional<std::string> want;  // nullopt: refused
  };
  // A one-string array is accepted. A repeated new_storage_root is refused, while repeats of other
  // keys and a nested new_storage_root are ignored. A non-string root, a two-string array and a
  // bare string are all refused. A non-boolean "encrypted" does not block the root.
  const Case cases[] = {
      {R"({"new_storage_root":"/a"})", "/a"},
      {R"({"other":1,"new_storage_root":"/b"})", "/b"},
      {R"(["/c"])", "/c"},
      {R"({"new_storage_root":"/a","new_storage_root":"/b"})", std::nullopt},
      {R"({"new_storage_root":"/a","x":1,"x":2})", "/a"},
      {R"({"new_storage_root":"/a","x":{"new_storage_root":"/b"}})", "/a"},
      {R"({"other":"/a"})", std::nullopt},
      {R"({"new_storage_root":5})", std::nullopt},
      {R"(["/a","/b"])", std::nullopt},
      {R"({"new_storage_root":"/a","encrypted":"yes"})", "/a"},
      {R"("/a")", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<std::string> got;
    // A thrown Error leaves `got` as nullopt, so a refusal by exception and a refusal by empty
    // result look the same here.
    try {
      got = parse_pending_marker(std::string(c.text)).new_storage_root;
    } catch (const Error&) {
    }
    EXPECT_EQ(got, c.want);
  }
}

}  // namespace
}  // namespace kestrova::app
