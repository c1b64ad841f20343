#pragma once
#include "db/sqlite.h"

namespace kestrova::db {

// Creates the whole schema on a new file and brings an older file up to date.
// Idempotent; every step is attempted on every run. Throws the first DbError
// that is not one of the ignored upgrade steps.
void run_migrations(Db& db);

}  // namespace kestrova::db
