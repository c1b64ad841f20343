#pragma once
// Returning the application to a fresh, empty library.
#include <string>

#include "db/connection.h"
#include "platform/secret_store.h"

namespace kestrova::commands {

// Holding the lock throughout: empties the library tables (notifications,
// processing jobs, saved views, conflict resolutions, required-document
// overrides and custom types stay), brings back exactly the default settings,
// and removes "<storage_root>/.vectors" (a link of that name, not its target)
// unless `storage_root` is empty; then removes the background reminder job and
// deletes the remembered key (a store failure is ignored). Stops at the first
// failure, keeping what was done; foreign keys are enforced again whatever
// happens. Fails with the engine's or the file system's message, or the
// poisoned-lock text.
void reset_app(const std::string& storage_root, db::DbConnection& db,
               platform::SecretStore& secrets);

}  // namespace kestrova::commands
