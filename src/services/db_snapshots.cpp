#include "services/db_snapshots.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "db/database_file.h"
#include "utils/ascii_case.h"
#include "utils/errors.h"
#include "utils/file_move.h"
#include "utils/made_folders.h"

namespace kestrova::services {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "kestrova-";
constexpr std::string_view kExtension = ".db";
constexpr std::string_view kStampShape = "dddddddd-dddddd";
constexpr std::string_view kFailure = "pre-update snapshot failed: ";
// A copy in progress: the engine writes it under this hidden name, and only a
// whole copy is renamed to its snapshot name.
constexpr std::string_view kUnfinishedPrefix = ".";
constexpr std::string_view kUnfinishedSuffix = ".part";

bool matches_stamp(std::string_view stamp) {
  if (stamp.size() != kStampShape.size()) return false;
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    const bool digit = is_ascii_digit(stamp[i]);
    if (kStampShape[i] == 'd' ? !digit : stamp[i] != kStampShape[i]) return false;
  }
  return true;
}

// A locked or unopened library is an empty in-memory stand-in: its copy
// would push a real snapshot out of the three kept.
void refuse_without_library_file(const db::Db& conn) {
  const char* file = conn ? sqlite3_db_filename(conn.handle(), "main") : nullptr;
  if (!file || *file == '\0')
    throw Error(std::string(kFailure) + "the library database is not open");
}

fs::path unfinished_path(const fs::path& snapshot) {
  return snapshot.parent_path() / (std::string(kUnfinishedPrefix) + snapshot.filename().string() +
                                   std::string(kUnfinishedSuffix));
}

bool is_unfinished_name(std::string_view name) {
  if (!name.starts_with(kUnfinishedPrefix) || !name.ends_with(kUnfinishedSuffix)) return false;
  name.remove_prefix(kUnfinishedPrefix.size());
  name.remove_suffix(kUnfinishedSuffix.size());
  return is_snapshot_name(name);
}

// A snapshot file with bytes in it; an empty one is what a copy that failed
// before it wrote anything left behind in earlier versions.
bool is_whole_snapshot(const fs::directory_entry& entry) {
  std::error_code ec;
  if (!is_snapshot_name(entry.path().filename().string())) return false;
  if (!fs::is_regular_file(entry.symlink_status(ec))) return false;
  const auto size = entry.file_size(ec);
  return !ec && size > 0;
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// The engine writes the copy under the hidden name; a failed copy is removed,
// so it never takes a place among the snapshots kept. The new name is on
// disk, with the folders made for it, before any older snapshot is pruned.
void copy_library(db::DbConnection& db, const fs::path& snapshot,
                  const std::vector<fs::path>& made_folders) {
  const fs::path unfinished = unfinished_path(snapshot);
  remove_quietly(unfinished);  // left by a run that was killed while copying
  db.with([&](db::Db& conn) {
    refuse_without_library_file(conn);
    try {
      db::vacuum_into(conn, unfinished);
    } catch (const db::DbError& e) {
      remove_quietly(unfinished);
      throw Error(std::string(kFailure) + e.what());
    }
  });
  // Where the file system cannot rename without replacing, the move falls back
  // to a new link, so a snapshot is still taken there.
  try {
    MovedFile(unfinished, snapshot).commit();
    flush_folder_entries(snapshot.parent_path(), made_folders);
  } catch (const IoError& failure) {
    remove_quietly(unfinished);
    throw Error(std::string(kFailure) + failure.what());
  }
}

}  // namespace

std::string snapshot_name(Clock::time_point taken) {
  const std::time_t seconds = Clock::to_time_t(taken);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  return std::string(kPrefix) + stamp + std::string(kExtension);
}

bool is_snapshot_name(std::string_view name) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kExtension)) return false;
  name.remove_prefix(kPrefix.size());
  name.remove_suffix(kExtension.size());
  return matches_stamp(name);
}

void prune_snapshots(const fs::path& folder, std::size_t keep) {
  std::vector<fs::path> snapshots;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (is_whole_snapshot(*it)) snapshots.push_back(it->path());
  if (ec) throw IoError(ec);
  // The stamp makes name order time order: the first are the oldest.
  std::sort(snapshots.begin(), snapshots.end());
  for (std::size_t i = 0; i + keep < snapshots.size(); ++i) remove_quietly(snapshots[i]);
}

void sweep_unfinished_snapshots(const fs::path& folder) {
  std::vector<fs::path> unfinished;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code unreadable;
    if (!fs::is_regular_file(it->symlink_status(unreadable))) continue;
    if (is_unfinished_name(name) || (is_snapshot_name(name) && !is_whole_snapshot(*it)))
      unfinished.push_back(it->path());
  }
  for (const auto& path : unfinished) remove_quietly(path);
}

fs::path take_pre_update_snapshot(db::DbConnection& db, const fs::path& data_dir,
                                  Clock::time_point taken) {
  const fs::path folder = data_dir / kSnapshotFolder;
  const std::vector<fs::path> made_folders = make_missing_folders(folder);
  const fs::path snapshot = folder / snapshot_name(taken);
  copy_library(db, snapshot, made_folders);
  prune_snapshots(folder, kSnapshotsKept);
  return snapshot;
}

}  // namespace kestrova::services
