#pragma once
// Where a call from the page goes, whichever front it came through: keys of
// the form "plugin:<module>|<operation>" to the shell's operations under the
// window's capability, every other name to the program's command dispatcher.
#include <string>

#include "app/dispatcher.h"
#include "shell/shell_operations.h"

namespace kestrova::shell {

class CommandChannel {
 public:
  CommandChannel(app::Dispatcher& commands, const ShellOperations& operations)
      : commands_(commands), operations_(operations) {}

  // Whether `name` reaches anything: every shell operation key does (a refusal
  // is an answer), other names only when they are commands.
  bool knows(const std::string& name) const;

  // False when `name` is not known (the caller answers not-found); otherwise
  // `respond` is called exactly once, now or later, on any thread.
  bool invoke(const std::string& name, Json args, app::Responder respond) const;

 private:
  app::Dispatcher& commands_;
  const ShellOperations& operations_;
};

// The text a call of an unknown name answers.
std::string command_not_found_text(const std::string& name);

}  // namespace kestrova::shell
