#include "services/db_snapshots.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <vector>

#include "db/database_file.h"
#include "utils/errors.h"

namespace kestrova::services {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "kestrova-";
constexpr std::string_view kExtension = ".db";
constexpr std::string_view kStampShape = "dddddddd-dddddd";
constexpr std::string_view kFailure = "pre-update snapshot failed: ";

bool matches_stamp(std::string_view stamp) {
  if (stamp.size() != kStampShape.size()) return false;
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(stamp[i])) != 0;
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

void copy_library(db::DbConnection& db, const fs::path& target) {
  db.with([&](db::Db& conn) {
    refuse_without_library_file(conn);
    try {
      db::vacuum_into(conn, target);
    } catch (const db::DbError& e) {
      throw Error(std::string(kFailure) + e.what());
    }
  });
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
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code unreadable;
    if (is_snapshot_name(it->path().filename().string()) &&
        fs::is_regular_file(it->symlink_status(unreadable)))
      snapshots.push_back(it->path());
  }
  if (ec) throw IoError(ec);
  // The stamp makes name order time order: the first are the oldest.
  std::sort(snapshots.begin(), snapshots.end());
  for (std::size_t i = 0; i + keep < snapshots.size(); ++i) {
    std::error_code ignored;
    fs::remove(snapshots[i], ignored);
  }
}

fs::path take_pre_update_snapshot(db::DbConnection& db, const fs::path& data_dir,
                                  Clock::time_point taken) {
  const fs::path folder = data_dir / kSnapshotFolder;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw IoError(ec);
  const fs::path snapshot = folder / snapshot_name(taken);
  copy_library(db, snapshot);
  prune_snapshots(folder, kSnapshotsKept);
  return snapshot;
}

}  // namespace kestrova::services
