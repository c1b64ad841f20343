#pragma once
// The program's command table over a real test library, called by name with
// JSON arguments the way the page calls it.
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "app/state.h"
#include "support/test_library.h"

namespace kestrova::testing {

class LibraryCommands {
 public:
  LibraryCommands();

  // Runs the command to its answer; fails the test when the name is unknown.
  app::CommandResult call(const std::string& name, Json args);
  // The answer of a call that must succeed; fails the test with the error otherwise.
  OrderedJson ok(const std::string& name, Json args);

  std::string root() const { return library.storage_root().string(); }

  TestLibrary library;
  app::AppState state;
  app::Dispatcher dispatcher;
};

// The keys of a record in their written order.
std::vector<std::string> keys_of(const OrderedJson& record);

}  // namespace kestrova::testing
