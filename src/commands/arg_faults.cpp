/*
 * Turns the faults found while reading a call's JSON into the argument error text, naming the
 * argument the fault sits in.
 */
#include "commands/arg_faults.h"

namespace kestrova::commands {

namespace {

// The argument a fault lies in: the member of the arguments object on its path.
std::string argument_on(const std::vector<std::string>& path,
                        const std::vector<std::string>& args_path) {
  // Example: args_path {"args"} and a fault at {"args","ids","3"} give ids; a fault on the
  // arguments object itself gives an empty key, and the message then names no argument.
  if (path.size() <= args_path.size()) return {};
  return path[args_path.size()];
}

}  // namespace

std::string too_many_values_text() {
  return "more than " + std::to_string(kMaxArgumentValues) + " values in one call";
}

std::optional<std::string> args_fault_text(const std::string& command, const JsonFaults& faults,
                                           const std::vector<std::string>& args_path) {
  // Only one fault is reported, checked in this order: depth, then value count, then a duplicate
  // key.
  if (faults.too_deep_at)
    return argument_error(command, argument_on(*faults.too_deep_at, args_path), too_deep_text());
  if (faults.too_many_at)
    return argument_error(command, argument_on(*faults.too_many_at, args_path),
                          too_many_values_text());
  if (faults.duplicate_key)
    return argument_error(command, argument_on(faults.duplicate_at, args_path),
                          duplicate_field_text(*faults.duplicate_key));
  return std::nullopt;
}

}  // namespace kestrova::commands
