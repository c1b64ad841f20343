#pragma once
// Refusing command arguments whose JSON the program must not take in: nested
// past the bound of outside JSON, or naming a member twice.
#include <optional>
#include <string>
#include <vector>

#include "utils/outside_json.h"

namespace kestrova::commands {

// "invalid args `{key}` for command `{name}`: {reason}"; without the key when it is empty.
std::string argument_error(const std::string& command, const std::string& key,
                           const std::string& reason);

// The refusal in the argument error's words, naming the argument the fault
// lies in, or nothing when `faults` holds neither fault. The arguments object
// lies at `args_path` inside the text that was read.
std::optional<std::string> args_fault_text(const std::string& command, const JsonFaults& faults,
                                           const std::vector<std::string>& args_path = {});

}  // namespace kestrova::commands
