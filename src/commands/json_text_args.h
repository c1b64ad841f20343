#pragma once
// String arguments that hold JSON kept as text and read again later (stored
// columns such as a document's extracted fields): they are held to the bound
// of a whole call's values when they arrive, so that no later read of the
// column costs many times its size.
#include <optional>
#include <string>
#include <string_view>

#include "commands/args.h"

namespace kestrova::commands {

// The text as sent; refused with "more than 100000 values in one call" past the
// bound. Text that is not JSON is kept as sent, as before.
std::string required_json_text(const Args& args, std::string_view key);
std::optional<std::string> optional_json_text(const Args& args, std::string_view key);

}  // namespace kestrova::commands
