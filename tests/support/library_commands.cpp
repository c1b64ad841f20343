#include "support/library_commands.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/command_table.h"
#include "db/connection.h"

namespace kestrova::testing {

LibraryCommands::LibraryCommands()
    : state(library.data_dir()), dispatcher(state, app::command_table()) {
  state.db.with([&](db::Db& db) {
    db = db::open_db((library.data_dir() / "kestrova.db").string(), std::nullopt);
  });
}

app::CommandResult LibraryCommands::call(const std::string& name, Json args) {
  auto result = app::call_and_wait(dispatcher, name, std::move(args));
  EXPECT_TRUE(result.has_value()) << "no command " << name;
  if (!result) return {false, nullptr, "unknown command"};
  return std::move(*result);
}

OrderedJson LibraryCommands::ok(const std::string& name, Json args) {
  auto result = call(name, std::move(args));
  EXPECT_TRUE(result.ok) << name << ": " << result.error;
  return std::move(result.value);
}

std::vector<std::string> keys_of(const OrderedJson& record) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : record.items()) keys.push_back(key);
  return keys;
}

}  // namespace kestrova::testing
