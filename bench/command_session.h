#pragma once
// The program's command table over a library folder, called in-process by
// name with JSON arguments, the way the page calls it.
#include <filesystem>
#include <string>

#include "app/dispatcher.h"
#include "app/state.h"

namespace kestrova::bench {

class CommandSession {
 public:
  // Opens "<data_dir>/kestrova.db" (already migrated).
  explicit CommandSession(const std::filesystem::path& data_dir);
  // The command's answer; throws std::runtime_error with its error text.
  OrderedJson call(const std::string& name, Json args);

 private:
  app::AppState state_;
  app::Dispatcher dispatcher_;
};

}  // namespace kestrova::bench
