#pragma once
// Refusing command arguments whose JSON the program must not take in: nested
// past the bound of outside JSON, naming a member twice, or holding more
// values than any real call sends.
#include <optional>
#include <string>
#include <vector>

#include "utils/outside_json.h"

namespace kestrova::commands {

// The values one call's arguments may hold, every argument and every value
// inside one counted: far above any list the page sends (ids of documents or
// archives, messages of a conversation), and low enough that a call of many
// small values costs a few megabytes, not many times its size.
inline constexpr size_t kMaxArgumentValues = 100'000;

// "more than 100000 values in one call"
std::string too_many_values_text();

// "invalid args `{key}` for command `{name}`: {reason}"; without the key when it is empty.
std::string argument_error(const std::string& command, const std::string& key,
                           const std::string& reason);

// The refusal in the argument error's words, naming the argument the fault
// lies in, or nothing when `faults` holds neither fault. The arguments object
// lies at `args_path` inside the text that was read.
std::optional<std::string> args_fault_text(const std::string& command, const JsonFaults& faults,
                                           const std::vector<std::string>& args_path = {});

}  // namespace kestrova::commands
