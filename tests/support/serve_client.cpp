/*
 * Posts a command to a running server on loopback with its bearer token; callers either take the
 * raw result or require status 200 and get the body parsed.
 */
#include "support/serve_client.h"

#include <chrono>
#include <stdexcept>

namespace kestrova::testing {

httplib::Result call_command(const ServeProcess& server, const std::string& command,
                             const Json& args) {
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(std::chrono::seconds(60));
  return client.Post("/ipc/" + command, {{"Authorization", "Bearer " + server.token()}},
                     args.dump(), "application/json");
}

Json accepted_command(const ServeProcess& server, const std::string& command, const Json& args) {
  const auto result = call_command(server, command, args);
  // No HTTP answer at all puts "no answer" in the message; any other status puts the server's body
  // there.
  if (!result || result->status != 200)
    throw std::runtime_error(command + " refused: " + (result ? result->body : "no answer"));
  return Json::parse(result->body);
}

}  // namespace kestrova::testing
