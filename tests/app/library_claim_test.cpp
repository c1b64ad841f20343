// A computer that slept past the stale bound finds, once it wakes, that
// another computer took its library over: nothing more of this program
// reaches the library, and the page is led to the database-error screen.
#include "app/library_claim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/command_table.h"
#include "app/dispatcher.h"
#include "app/setup.h"
#include "db/sqlite.h"
#include "support/holder_records.h"
#include "support/service_fakes.h"
#include "support/temp_dir.h"

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::kDataFolderHolderName;
using testing::TempDir;

// The bytes of the library and of its log, as the other computer finds them.
std::map<std::string, std::string> library_files(const fs::path& dir) {
  // Keyed by file name, so a log file created after the takeover also changes the map.
  std::map<std::string, std::string> files;
  for (const char* name : {"kestrova.db", "kestrova.db-wal"})
    if (fs::exists(dir / name)) files[name] = testing::read_file(dir / name);
  return files;
}

// Copies the text while holding the state's lock.
std::optional<std::string> shown_error(AppState& state) {
  return state.db_init_error.with([](auto& text) { return text; });
}

CommandResult answer_of(Dispatcher& dispatcher, const std::string& name, Json args) {
  auto answer = call_and_wait(dispatcher, name, std::move(args));
  EXPECT_TRUE(answer.has_value()) << name;
  // An unknown command yields a failed answer, so the loop's later checks still run.
  return answer.value_or(CommandResult{false, nullptr, "unknown command"});
}

Json language_setting(const std::string& value) {
  return Json{{"key", "language"}, {"value", value}};
}

// This program's first write once awake, before or after its heartbeat.
using FirstWrite = std::function<void(AppState&, Dispatcher&)>;

TEST(LibraryClaim, ALibraryTakenOverWhileThisComputerSleptTakesNoMoreWrites) {
  struct Case {
    std::string_view name;
    std::chrono::milliseconds beat_every;
    FirstWrite first_write;
  };
  // "none" leaves the discovery to the heartbeat. "command" tries a guarded write. "background"
  // writes straight to the database and must get a DbError.
  const FirstWrite none = [](AppState&, Dispatcher&) {};
  const FirstWrite command = [](AppState&, Dispatcher& dispatcher) {
    const auto answer = answer_of(dispatcher, "update_setting", language_setting("zh-CN"));
    EXPECT_FALSE(answer.ok);
    EXPECT_TRUE(answer.error.starts_with(platform::kClaimLostPrefix)) << answer.error;
  };
  // A write of the program's own (a reminder sent), which no command guards.
  const FirstWrite background = [](AppState& state, Dispatcher&) {
    EXPECT_THROW(state.db.with([](db::Db& conn) {
      db::execute(conn, "UPDATE settings SET value = 'zh-CN' WHERE key = 'language'");
    }),
                 db::DbError);
  };
  // A heartbeat every 20 ms finds the takeover on its own; with one per hour, only the first write
  // can find it.
  const Case cases[] = {
      {"found by the heartbeat", 20ms, none},
      {"a command right after waking, the heartbeat not due", 1h, command},
      {"a write of its own right after waking, the heartbeat not due", 1h, background},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // A boot clock that the test advances by hand to stand for time asleep.
    testing::SleepingBootClock boot;
    platform::HolderRules rules;
    rules.beat_every = c.beat_every;
    rules.boot_now = boot.clock();
    std::optional<platform::DataFolderLock> lock;
    {
      // Claims the folder with no wait; the lock outlives the app state below, as it does in the
      // program.
      auto claim = platform::DataFolderLock::claim(dir.path(), 0ms, rules);
      ASSERT_TRUE(std::holds_alternative<platform::DataFolderLock>(claim));
      lock.emplace(std::move(std::get<platform::DataFolderLock>(claim)));
    }
    const fs::path holder = dir / std::string(kDataFolderHolderName);
    std::optional<platform::HeldRecord> other;
    std::map<std::string, std::string> as_taken_over;
    std::mutex mutex;
    std::vector<std::string> events;
    {
      auto state = setup_app(dir.path(), {});
      // Joins the startup library check, so it has finished before the takeover.
      state->library_check.join();
      // Events are recorded under the mutex, since they may arrive from another thread.
      state->events.subscribe([&](const std::string& name, const OrderedJson& payload) {
        const std::lock_guard guard(mutex);
        events.push_back(name + " " + payload.dump());
      });
      const LibraryClaimWatch watch(*state, *lock);
      Dispatcher dispatcher(*state, command_table());
      // A change of its own still in the log when the computer went to sleep.
      ASSERT_TRUE(answer_of(dispatcher, "update_setting", language_setting("fr")).ok);

      // Two minutes on the boot clock, past the stale bound, so another computer may take the
      // folder over.
      boot.sleep(2min);
      // The error text must later name this host and process 4242.
      auto taken = testing::take_over_from_another_computer(holder, "office-pc");
      ASSERT_TRUE(taken) << "the other computer could not take the library over";
      other.emplace(std::move(*taken));
      // Snapshot taken after the takeover and before this program writes again; every later file
      // check compares against it.
      as_taken_over = library_files(dir.path());
      c.first_write(*state, dispatcher);

      // Polls until the error is set, since in the heartbeat case nothing here waits for the
      // discovery.
      ASSERT_TRUE(testing::eventually([&] { return shown_error(*state).has_value(); }))
          << "the library was not closed";
      const std::string text = *shown_error(*state);
      EXPECT_TRUE(text.starts_with(platform::kClaimLostPrefix)) << text;
      EXPECT_NE(text.find("on the computer \"office-pc\" (process 4242) with the data folder " +
                          dir.path().string()),
                std::string::npos)
          << text;
      // Every command, reads and the retry included, must answer with the same error text.
      for (const char* name :
           {"update_setting", "retry_open_database", "get_settings", "get_lock_state"}) {
        SCOPED_TRACE(name);
        const auto answer = answer_of(dispatcher, name, language_setting("zh-CN"));
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.error, text);
      }
      // Only get_db_init_error succeeds, handing the page the text for its error screen.
      const auto why = answer_of(dispatcher, "get_db_init_error", Json::object());
      EXPECT_TRUE(why.ok);
      EXPECT_EQ(why.value, OrderedJson(text));
      {
        const std::lock_guard guard(mutex);
        const std::string told =
            std::string(kLibraryTakenEvent) + " " + OrderedJson{{"message", text}}.dump();
        // Exactly one taken-over event carrying the message, however many writes were refused.
        EXPECT_EQ(events, std::vector<std::string>(1, told));
      }
      EXPECT_EQ(library_files(dir.path()), as_taken_over)
          << "the library changed under the computer that took it over";
    }
    // The user quits.
    EXPECT_EQ(library_files(dir.path()), as_taken_over) << "closing the library wrote to it";
    // Releasing this program's lock must leave the other computer's holder record in place.
    lock.reset();
    const auto left = platform::HolderRecord::parse(testing::read_file(holder));
    ASSERT_TRUE(left) << "the record of the computer that took over was removed";
    EXPECT_EQ(left->who.host, "office-pc");
  }
}

}  // namespace
}  // namespace kestrova::app
