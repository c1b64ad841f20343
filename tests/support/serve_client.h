#pragma once
// Calls a command on a running `kestrova --serve` the way the browser page
// does: POST /ipc/<command> with the JSON arguments and the bearer token.
#include <httplib.h>

#include <string>

#include "support/server_process.h"
#include "utils/json_columns.h"

namespace kestrova::testing {

// Waits up to 60 s for the answer; a failed request answers an empty result.
httplib::Result call_command(const ServeProcess& server, const std::string& command,
                             const Json& args);

// The command's answer as JSON; throws std::runtime_error, with the program's
// text, unless it was accepted.
Json accepted_command(const ServeProcess& server, const std::string& command, const Json& args);

}  // namespace kestrova::testing
