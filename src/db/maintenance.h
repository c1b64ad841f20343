#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

#include "db/sqlite.h"

namespace kestrova::db {

// The setting that a restored library's vector index must be rebuilt: set to
// "pending" when a restore's storage root is adopted; the page rebuilds the
// index from the documents' stored text and sets it to "done".
inline constexpr std::string_view kVectorRebuildSetting = "vector_index_rebuild";

// The storage root a staged restore hands on to start-up maintenance, in the
// application-data folder; maintenance makes it the setting, then removes it.
inline constexpr std::string_view kPendingRootFile = "pending_restore_root.txt";

// The work a freshly opened library needs before anyone may use it:
// migrations, a storage root left by a staged restore (read from
// `pending_restore_root.txt` in `data_dir`, with kVectorRebuildSetting), the notice that a
// `data_dir` on a network drive is for one computer at a time, interrupted jobs marked
// failed, the files of imports a kill cut short removed (and the hidden partial copies that
// outlived their record), and trash older than 30 days purged with
// one notification per UTC day. Throws "migrations failed: ..." or "job
// recovery failed: ...", as DbError with the engine's code when the engine
// failed; every later failure is survived.
// Runs on a connection nobody else holds.
void run_startup_maintenance(Db& db, const std::optional<std::filesystem::path>& data_dir);

}  // namespace kestrova::db
