// A library whose own file is damaged: found at start, and found after a
// command the engine failed with damage, either way leading the page to the
// database-error screen while the file is left as it is for its restore.
#include "app/library_damage.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "app/dispatcher.h"
#include "app/setup.h"
#include "db/connection.h"
#include "db/integrity.h"
#include "db/schema.h"
#include "services/library_encryption.h"
#include "support/failing_drive.h"
#include "support/library_commands.h"
#include "support/service_fakes.h"
#include "support/temp_dir.h"

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;
using commands::Args;
using testing::TempDir;

constexpr std::string_view kDamagePrefix = "The library database is damaged. The engine reports: ";

// A library whose saved searches span many pages.
void make_library(const fs::path& path) {
  db::Db conn = db::open_db(path.string(), std::nullopt);
  db::run_migrations(conn);
  for (int i = 0; i < 400; ++i)
    db::execute(
        conn, "INSERT INTO saved_searches (id, name, query, created_at) VALUES (?1, ?2, ?3, ?4)",
        "search-" + std::to_string(i), "Rent", std::string(300, 'x'), "2026-01-01T00:00:00+00:00");
}

// Overwrites the headers of the last `count` pages, as a failing disk might.
void damage_last_pages(const fs::path& path, int count) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  unsigned char size_bytes[2];
  file.seekg(16);
  file.read(reinterpret_cast<char*>(size_bytes), 2);
  const size_t page_size = size_bytes[0] << 8 | size_bytes[1];
  const size_t pages = fs::file_size(path) / page_size;
  ASSERT_GT(pages, static_cast<size_t>(count) + 1);
  for (size_t page = pages - count; page < pages; ++page) {
    file.seekp(static_cast<std::streamoff>(page * page_size));
    file.write("\x2a\xff\xff\xff\xff\xff\xff\xff", 8);
  }
}

std::optional<std::string> init_error(AppState& state) {
  return state.db_init_error.with([](auto& text) { return text; });
}

bool has_schema(AppState& state) {
  return state.db.with([](db::Db& conn) {
    return db::query_one(conn, "SELECT count(*) FROM sqlite_master WHERE name = 'settings'",
                         [](const db::Statement& st) { return st.int64(0); }) > 0;
  });
}

TEST(LibraryDamage, FoundAtStartClosesTheLibraryBehindTheErrorScreen) {
  TempDir dir;
  const fs::path library = dir / "kestrova.db";
  make_library(library);
  damage_last_pages(library, 6);

  auto state = setup_app(dir.path(), {});
  // The check runs in the background; start-up does not wait for it.
  ASSERT_TRUE(testing::eventually([&] { return init_error(*state).has_value(); }))
      << "the damaged library was opened as if nothing were wrong";
  const auto text = init_error(*state);
  EXPECT_TRUE(text->starts_with(kDamagePrefix)) << *text;
  EXPECT_FALSE(state->db_locked.load());
  EXPECT_FALSE(has_schema(*state)) << "commands still reach the damaged library";
}

// The program started on an intact library, once its own check has ended.
std::unique_ptr<AppState> started_on_intact_library(const fs::path& dir) {
  make_library(dir / "kestrova.db");
  auto state = setup_app(dir, {});
  state->library_check.join();
  EXPECT_EQ(init_error(*state), std::nullopt);
  return state;
}

// The check reads every page, also those that nothing at start reads; it
// reports on its own thread and closes the library.
TEST(LibraryDamage, TheCheckInTheBackgroundReportsAndClosesTheLibrary) {
  TempDir dir;
  const fs::path library = dir / "kestrova.db";
  auto state = started_on_intact_library(dir.path());
  std::mutex mutex;
  std::vector<std::string> events;
  state->events.subscribe([&](const std::string& name, const OrderedJson&) {
    std::lock_guard lock(mutex);
    events.push_back(name);
  });
  state->db.with([](db::Db& conn) { conn = db::Db(); });
  damage_last_pages(library, 6);

  check_library_in_background(*state, library, std::nullopt);
  state->library_check.join();
  const auto text = init_error(*state);
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text->starts_with(kDamagePrefix)) << *text;
  EXPECT_FALSE(has_schema(*state));
  std::lock_guard lock(mutex);
  EXPECT_EQ(events, std::vector<std::string>{"database-damaged"});
}

TEST(LibraryDamage, AnIntactLibraryStartsAsBefore) {
  TempDir dir;
  make_library(dir / "kestrova.db");
  auto state = setup_app(dir.path(), {});
  state->library_check.join();
  EXPECT_EQ(init_error(*state), std::nullopt);
  EXPECT_TRUE(has_schema(*state));
}

// The library's own connection meets the damage while the program runs.
TEST(LibraryDamage, ACommandThatMeetsTheDamageLeadsThePageToTheErrorScreen) {
  struct Case {
    std::string_view name;
    bool damaged;
    std::string failure;
    bool want_screen;
  };
  const std::string malformed = sqlite3_errstr(SQLITE_CORRUPT);
  const Case cases[] = {
      {"the engine's damage, in the command's words", true, "Search failed: " + malformed, true},
      {"the same words about another file", false, "Backup check failed: " + malformed, false},
      {"another failure on a damaged library", true, "The archive name is empty.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path library = dir / "kestrova.db";
    auto state = started_on_intact_library(dir.path());
    if (c.damaged) {
      state->db.with([](db::Db& conn) { conn = db::Db(); });
      damage_last_pages(library, 6);
      state->db.with([&](db::Db& conn) { conn = db::Db::open(library.string()); });
    }
    std::vector<std::string> events;
    state->events.subscribe([&](const std::string& name, const OrderedJson& payload) {
      events.push_back(name + " " + payload.dump());
    });
    const std::string failure = c.failure;
    const Command table[] = {{"fail", Mode::kSync, [failure](const Args&, AppState&) -> Json {
                                throw CommandError(failure);
                              }}};
    {
      Dispatcher dispatcher(*state, table);
      const auto answer = call_and_wait(dispatcher, "fail", Json::object());
      ASSERT_TRUE(answer.has_value());
      EXPECT_EQ(answer->error, c.failure) << "the command's own text still reaches the page";
    }
    const auto text = init_error(*state);
    if (!c.want_screen) {
      EXPECT_EQ(text, std::nullopt);
      EXPECT_TRUE(events.empty());
      continue;
    }
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->starts_with(kDamagePrefix)) << *text;
    EXPECT_FALSE(has_schema(*state));
    const std::string want = "database-damaged " + OrderedJson{{"message", *text}}.dump();
    EXPECT_EQ(events, std::vector<std::string>{want});
  }
}

// A share that answers nothing for a few seconds: the commands of the outage
// fail saying so, the library is not taken for damaged, and the same running
// program goes on with it once the share answers again, plain or encrypted.
TEST(LibraryDamage, ADriveThatStopsAnsweringForAWhileIsNoDamage) {
  using Reads = testing::FailingDrive::Reads;
  struct Case {
    std::string_view name;
    Reads reads;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"reads fail with EIO", Reads::kFail, std::nullopt},
      {"reads come back short, which the engine takes for damage", Reads::kShort, std::nullopt},
      {"an encrypted library, reads fail", Reads::kFail, "correct horse"},
      {"an encrypted library, reads come back short", Reads::kShort, "correct horse"},
  };
  const std::string want = "The library's drive could not be read: disk I/O error";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FailingDrive drive;
    testing::LibraryCommands commands;
    commands.library.add_archive("acme");
    std::vector<std::string> events;
    commands.state.events.subscribe(
        [&](const std::string& name, const OrderedJson&) { events.push_back(name); });
    const Json new_archive = {{"payload", {{"name", "Ann"}, {"type", "person"}}}};
    commands.state.db.with([&](db::Db& conn) {
      if (c.key) services::encrypt_library(conn, commands.library.data_dir(), *c.key, std::nullopt);
      // Its pages in the database file, as the engine's checkpoints leave most
      // of them: those the engine reads short, it takes as zeros.
      conn.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    });

    drive.fail(c.reads);
    for (const auto& [name, args] :
         {std::pair{"create_archive", new_archive}, std::pair{"list_archives", Json::object()}}) {
      SCOPED_TRACE(name);
      const auto result = commands.call(name, args);
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.error, want);
    }
    EXPECT_EQ(init_error(commands.state), std::nullopt) << "taken for damage";
    EXPECT_TRUE(events.empty());

    drive.answer();
    commands.ok("create_archive", new_archive);
    const OrderedJson archives = commands.ok("list_archives", Json::object());
    EXPECT_EQ(archives.size(), 2u);
    EXPECT_TRUE(has_schema(commands.state));
    EXPECT_FALSE(commands.state.db.poisoned());
  }
}

// The share does not answer at start: the error screen says so (neither
// damage nor a locked library), and Retry opens the library once it answers.
TEST(LibraryDamage, ADriveThatDoesNotAnswerAtStartIsSaidSoAndRetryOpensTheLibrary) {
  using Reads = testing::FailingDrive::Reads;
  for (const auto reads : {Reads::kFail, Reads::kShort}) {
    SCOPED_TRACE(reads == Reads::kFail ? "reads fail" : "reads come back short");
    testing::FailingDrive drive;
    TempDir dir;
    make_library(dir / "kestrova.db");
    drive.fail(reads);
    auto state = setup_app(dir.path(), {});
    EXPECT_EQ(init_error(*state), "The library's drive could not be read: disk I/O error");
    EXPECT_FALSE(state->db_locked.load());

    drive.answer();
    EXPECT_EQ(reopen_library(*state), std::nullopt);
    state->library_check.join();
    EXPECT_EQ(init_error(*state), std::nullopt);
    EXPECT_TRUE(has_schema(*state));
  }
}

// A drive that answers every read in full and a file whose pages no longer
// hold together: damage, as before.
TEST(LibraryDamage, AFileDamagedOnADriveThatAnswersIsStillDamage) {
  testing::FailingDrive drive;
  TempDir dir;
  const fs::path library = dir / "kestrova.db";
  auto state = started_on_intact_library(dir.path());
  state->db.with([](db::Db& conn) { conn = db::Db(); });
  damage_last_pages(library, 6);
  state->db.with([&](db::Db& conn) { conn = db::open_db(library.string(), std::nullopt); });
  // Reads every row, so every page of the table.
  const Command table[] = {{"read", Mode::kSync, [](const Args&, AppState& s) -> Json {
                              return s.db.with([](db::Db& conn) {
                                return db::query_one(
                                    conn, "SELECT sum(length(query)) FROM saved_searches",
                                    [](const db::Statement& st) { return st.int64(0); });
                              });
                            }}};
  Dispatcher dispatcher(*state, table);
  const auto answer = call_and_wait(dispatcher, "read", Json::object());
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->error, sqlite3_errstr(SQLITE_CORRUPT));
  const auto text = init_error(*state);
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text->starts_with(kDamagePrefix)) << *text;
}

}  // namespace
}  // namespace kestrova::app
