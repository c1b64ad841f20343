#include "support/served_library.h"

#include <signal.h>

#include <stdexcept>

#include "support/serve_client.h"
#include "support/server_process.h"

namespace kestrova::testing {
namespace {

// The body of the command's answer; throws unless the program accepted it.
std::string accepted(const ServeProcess& server, const std::string& command, const Json& args) {
  const auto result = call_command(server, command, args);
  if (!result || result->status != 200)
    throw std::runtime_error(command + " refused: " + (result ? result->body : "no answer"));
  return result->body;
}

}  // namespace

Json ServedLibrary::import_target(const std::string& archive_name) const {
  ServeProcess server(home.path());
  accepted(server, "set_storage_root", {{"path", root.string()}});
  const std::string archive = accepted(server, "create_archive",
                                       {{"payload", {{"name", archive_name}, {"type", "person"}}}});
  server.stop(SIGTERM);
  return {{"archiveId", Json::parse(archive)["id"]}, {"storageRoot", root.string()}};
}

}  // namespace kestrova::testing
