/*
 * Opens a library for in-process command calls. The database is opened with the startup routine
 * and then moved into the state that the dispatcher serves.
 */
#include "command_session.h"

#include <stdexcept>

#include "app/command_table.h"
#include "app/setup.h"

namespace kestrova::bench {

// The dispatcher is given state_, so state_ must be declared before dispatcher_ for it to exist
// first.
CommandSession::CommandSession(const std::filesystem::path& data_dir)
    : state_(data_dir), dispatcher_(state_, app::command_table()) {
  // Opened as the program opens it at start, upgrades included.
  auto opened = app::open_database_at_startup(data_dir / "kestrova.db", std::nullopt);
  if (auto* failure = std::get_if<app::OpenFailure>(&opened))
    throw std::runtime_error("cannot open the library: " + failure->text);
  state_.db.with([&](db::Db& db) { db = std::move(std::get<db::Db>(opened)); });
}

OrderedJson CommandSession::call(const std::string& name, Json args) {
  auto result = app::call_and_wait(dispatcher_, name, std::move(args));
  // An unknown command name and a failed answer both become exceptions, so callers see only
  // successful values.
  if (!result) throw std::runtime_error("no command " + name);
  if (!result->ok) throw std::runtime_error(name + ": " + result->error);
  return std::move(result->value);
}

}  // namespace kestrova::bench
