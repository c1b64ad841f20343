#include "command_session.h"

#include <stdexcept>

#include "app/command_table.h"
#include "db/connection.h"

namespace kestrova::bench {

CommandSession::CommandSession(const std::filesystem::path& data_dir)
    : state_(data_dir), dispatcher_(state_, app::command_table()) {
  state_.db.with(
      [&](db::Db& db) { db = db::open_db((data_dir / "kestrova.db").string(), std::nullopt); });
}

OrderedJson CommandSession::call(const std::string& name, Json args) {
  auto result = app::call_and_wait(dispatcher_, name, std::move(args));
  if (!result) throw std::runtime_error("no command " + name);
  if (!result->ok) throw std::runtime_error(name + ": " + result->error);
  return std::move(result->value);
}

}  // namespace kestrova::bench
