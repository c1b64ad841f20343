#pragma once
// Snapshots of the library database taken before an update, kept in
// "pre-update-snapshots" of the application-data folder as
// "kestrova-<UTC %Y%m%d-%H%M%S>.db"; only the three newest are kept. The
// program never reads them back: they are for putting back by hand.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "db/connection.h"
#include "utils/time.h"

namespace kestrova::services {

inline constexpr std::string_view kSnapshotFolder = "pre-update-snapshots";
inline constexpr std::size_t kSnapshotsKept = 3;

std::string snapshot_name(Clock::time_point taken);

// True for exactly the names `snapshot_name` makes.
bool is_snapshot_name(std::string_view name);

// Deletes the whole snapshot files of `folder` whose names sort first until
// `keep` remain; anything else there (other names, empty files, folders,
// links) is neither counted nor touched. A failed deletion is passed over.
// Throws IoError when the folder cannot be listed.
void prune_snapshots(const std::filesystem::path& folder, std::size_t keep);

// Removes what copies that never finished left in `folder`: hidden copies in
// progress of a killed run and empty snapshot files. A folder that cannot be
// listed is left alone.
void sweep_unfinished_snapshots(const std::filesystem::path& folder);

// Copies the open library into a new snapshot with the engine (holding the
// connection's lock for the copy only), flushes its name and then prunes.
// Answers the snapshot's path. A failed copy leaves no file behind. Fails with "pre-update snapshot
// failed: <engine text>" (a snapshot of the same second already there is one), when the library is
// not open, or with the system's text when the folder cannot be made or listed.
std::filesystem::path take_pre_update_snapshot(db::DbConnection& db,
                                               const std::filesystem::path& data_dir,
                                               Clock::time_point taken);

}  // namespace kestrova::services
