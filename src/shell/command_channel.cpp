/*
 * Routes a call by its name: names starting "plugin:" go to the shell operations, and every other
 * name goes to the command dispatcher.
 */
#include "shell/command_channel.h"

namespace kestrova::shell {

namespace {

bool is_operation_key(const std::string& name) { return name.starts_with("plugin:"); }

}  // namespace

std::string command_not_found_text(const std::string& name) {
  return "command " + name + " not found";
}

bool CommandChannel::knows(const std::string& name) const {
  return is_operation_key(name) || commands_.knows(name);
}

bool CommandChannel::invoke(const std::string& name, Json args, app::Responder respond) const {
  if (!is_operation_key(name)) return commands_.dispatch(name, std::move(args), std::move(respond));
  operations_.invoke(name, std::move(args), std::move(respond));
  // Any "plugin:" name counts as handled, so the caller never sends the not-found answer for it;
  // the operation side answers through respond itself.
  return true;
}

}  // namespace kestrova::shell
