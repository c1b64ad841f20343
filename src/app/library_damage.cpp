#include "app/library_damage.h"

#include <cstdio>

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
  const std::string text = db::damage_text(*damage);
  std::fprintf(stderr, "[db] %s\n", text.c_str());
  state.db_init_error.with([&](std::optional<std::string>& error) {
    if (!error) error = text;
  });
  state.events.emit("database-damaged", OrderedJson{{"message", text}});
  return true;
}

}  // namespace kestrova::app
