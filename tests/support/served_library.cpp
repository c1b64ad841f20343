/*
 * Starts a server on the library's home, sets the storage root, creates one person archive, then
 * stops the server with SIGTERM before returning the archive id and the root.
 */
#include "support/served_library.h"

#include <signal.h>

#include "support/serve_client.h"
#include "support/server_process.h"

namespace kestrova::testing {

Json ServedLibrary::import_target(const std::string& archive_name) const {
  ServeProcess server(home.path());
  accepted_command(server, "set_storage_root", {{"path", root.string()}});
  const Json archive = accepted_command(
      server, "create_archive", {{"payload", {{"name", archive_name}, {"type", "person"}}}});
  server.stop(SIGTERM);
  return {{"archiveId", archive["id"]}, {"storageRoot", root.string()}};
}

}  // namespace kestrova::testing
