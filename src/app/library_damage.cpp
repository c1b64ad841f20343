#include "app/library_damage.h"

#include <cstdio>

#include "app/setup.h"
#include "db/connection.h"
#include "db/integrity.h"

namespace kestrova::app {

bool note_library_damage(AppState& state, const std::exception& failure) {
  if (!db::reports_damage(failure)) return false;
  std::optional<std::string> damage;
  try {
    damage = state.db.with([](db::Db& conn) { return db::find_damage(conn); });
  } catch (const std::exception&) {
    return false;
  }
  if (!damage) return false;
  report_library_damage(state, *damage);
  return true;
}

void report_library_damage(AppState& state, const std::string& problems) {
  const std::string text = db::damage_text(problems);
  std::fprintf(stderr, "[db] %s\n", text.c_str());
  const bool first = state.db_init_error.with(
      [](const std::optional<std::string>& error) { return !error.has_value(); });
  // Closed as a library that cannot be opened at start is: nothing more is
  // written to it, and the restore of a backup works as from the error screen.
  if (first) install_fallback_memory_db(state, false, text);
  state.events.emit("database-damaged", OrderedJson{{"message", text}});
}

void check_library_in_background(AppState& state, const std::filesystem::path& path,
                                 const std::optional<std::string>& key) {
  state.library_check = std::jthread([&state, path, key](std::stop_token stop) {
    try {
      const db::Db conn = db::open_db(path.string(), key);
      const std::stop_callback interrupt(stop, [&conn] { sqlite3_interrupt(conn.handle()); });
      if (const auto damage = db::find_damage(conn)) report_library_damage(state, *damage);
    } catch (const std::exception& e) {
      if (!stop.stop_requested())
        std::fprintf(stderr, "[db] the library could not be checked: %s\n", e.what());
    }
  });
}

}  // namespace kestrova::app
