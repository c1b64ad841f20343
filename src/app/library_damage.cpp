#include "app/library_damage.h"

#include <cstdio>

#include "app/setup.h"
#include "db/connection.h"
#include "db/integrity.h"
#include "db/wal_index.h"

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

namespace {

std::optional<std::string> damage_seen_by(const db::Db& conn, std::stop_token stop) {
  const std::stop_callback interrupt(stop, [&conn] { sqlite3_interrupt(conn.handle()); });
  return db::find_damage(conn);
}

// A connection that keeps its log's index privately holds the file alone: the
// check then runs on it, and commands wait for the check.
std::optional<std::string> find_library_damage(AppState& state, const std::filesystem::path& path,
                                               const std::optional<std::string>& key,
                                               std::stop_token stop) {
  const bool held_alone =
      state.db.with([](db::Db& conn) { return db::keeps_private_wal_index(conn); });
  if (held_alone) return state.db.with([&](db::Db& conn) { return damage_seen_by(conn, stop); });
  const db::Db conn = db::open_db(path.string(), key);
  return damage_seen_by(conn, stop);
}

}  // namespace

void check_library_in_background(AppState& state, const std::filesystem::path& path,
                                 const std::optional<std::string>& key) {
  state.library_check = std::jthread([&state, path, key](std::stop_token stop) {
    try {
      if (const auto damage = find_library_damage(state, path, key, stop))
        report_library_damage(state, *damage);
    } catch (const std::exception& e) {
      if (!stop.stop_requested())
        std::fprintf(stderr, "[db] the library could not be checked: %s\n", e.what());
    }
  });
}

}  // namespace kestrova::app
