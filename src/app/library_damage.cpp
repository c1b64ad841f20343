#include "app/library_damage.h"

#include <cstdio>

#include "app/library_claim.h"
#include "app/setup.h"
#include "db/connection.h"
#include "db/drive_reads.h"
#include "db/integrity.h"
#include "db/wal_index.h"

namespace kestrova::app {

namespace {

// How the live library reads now, after a command failed with `failure`;
// its cached pages are let go first, as they may come from the failing drive.
db::LibraryCheck check_after(AppState& state, bool damage_reported) {
  return state.db.with([damage_reported](db::Db& conn) -> db::LibraryCheck {
    if (damage_reported) return db::check_library_file_afresh(conn);
    db::forget_cached_pages(conn);
    if (auto answer = db::drive_failure(conn, "main", db::ReadExtent::kFirstPage))
      return {db::LibraryCondition::kDriveFailed, std::move(*answer)};
    return {db::LibraryCondition::kWhole, {}};
  });
}

}  // namespace

std::string library_failure_text(AppState& state, const std::exception& failure) {
  // A commit refused because another program took the library over.
  if (auto refusal = claim_refusal(state)) return *refusal;
  const bool damage_reported = db::reports_damage(failure);
  if (!damage_reported && !db::reports_io_failure(failure)) return failure.what();
  db::LibraryCheck check;
  try {
    check = check_after(state, damage_reported);
  } catch (const std::exception&) {
    return failure.what();
  }
  switch (check.condition) {
    case db::LibraryCondition::kDamaged:
      report_library_damage(state, check.text);
      return failure.what();
    case db::LibraryCondition::kDriveFailed:
      return db::drive_unreadable_text(check.text);
    case db::LibraryCondition::kWhole:
      break;
  }
  // Read again, the library holds and its drive answers: the failure was
  // another file's (a backup being checked) or a moment's, and its own text
  // names it. The next command reads the library afresh.
  return failure.what();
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

db::LibraryCheck condition_seen_by(const db::Db& conn, bool in_use, std::stop_token stop) {
  const std::stop_callback interrupt(stop, [&conn] { sqlite3_interrupt(conn.handle()); });
  return in_use ? db::check_library_file_afresh(conn) : db::check_library_file(conn);
}

// A connection that keeps its log's index privately holds the file alone: the
// check then runs on it, and commands wait for the check.
db::LibraryCheck check_library(AppState& state, const std::filesystem::path& path,
                               const std::optional<std::string>& key, std::stop_token stop) {
  const bool held_alone =
      state.db.with([](db::Db& conn) { return db::keeps_private_wal_index(conn); });
  if (held_alone)
    return state.db.with([&](db::Db& conn) { return condition_seen_by(conn, true, stop); });
  const db::Db conn = db::open_db(path.string(), key);
  return condition_seen_by(conn, false, stop);
}

}  // namespace

void check_library_in_background(AppState& state, const std::filesystem::path& path,
                                 const std::optional<std::string>& key) {
  state.library_check = std::jthread([&state, path, key](std::stop_token stop) {
    try {
      const db::LibraryCheck check = check_library(state, path, key, stop);
      if (check.condition == db::LibraryCondition::kDamaged)
        report_library_damage(state, check.text);
      else if (check.condition == db::LibraryCondition::kDriveFailed)
        std::fprintf(stderr, "[db] %s\n", db::drive_unreadable_text(check.text).c_str());
    } catch (const std::exception& e) {
      if (!stop.stop_requested())
        std::fprintf(stderr, "[db] the library could not be checked: %s\n", e.what());
    }
  });
}

}  // namespace kestrova::app
