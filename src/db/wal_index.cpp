#include "db/wal_index.h"

#include <sys/statvfs.h>

#include <cstdint>
#include <system_error>

namespace kestrova::db {

namespace fs = std::filesystem;

namespace {

// One region of the index covers 4096 frames of the log.
constexpr std::uintmax_t kRegionBytes = 32 * 1024;
constexpr std::uintmax_t kFramesPerRegion = 4096;
// The smallest page the engine allows, with its frame header: counting frames
// by it never counts too few.
constexpr std::uintmax_t kSmallestFrameBytes = 512 + 24;
// The log grows while the program runs and its index with it; a disk with
// less free than this is as good as full.
constexpr std::uintmax_t kHeadroomBytes = 1024 * 1024;

bool names_a_file(const fs::path& database) {
  const std::string text = database.string();
  return !text.empty() && text != ":memory:" && text.rfind("file:", 0) != 0;
}

std::uintmax_t index_bytes_for_log(const fs::path& database) {
  std::error_code ec;
  fs::path log = database;
  log += "-wal";
  const std::uintmax_t log_bytes = fs::file_size(log, ec);
  const std::uintmax_t frames = ec ? 0 : log_bytes / kSmallestFrameBytes;
  return (frames / kFramesPerRegion + 1) * kRegionBytes;
}

}  // namespace

WalIndex wal_index_for(const fs::path& database) {
  if (!names_a_file(database)) return WalIndex::kShared;
  const fs::path folder = database.has_parent_path() ? database.parent_path() : fs::path(".");
  struct statvfs disk {};
  if (::statvfs(folder.c_str(), &disk) != 0) return WalIndex::kShared;
  const std::uintmax_t free_bytes =
      static_cast<std::uintmax_t>(disk.f_bavail) * static_cast<std::uintmax_t>(disk.f_frsize);
  return free_bytes < index_bytes_for_log(database) + kHeadroomBytes ? WalIndex::kPrivate
                                                                     : WalIndex::kShared;
}

bool keeps_private_wal_index(const Db& db) {
  if (!db) return false;
  return query_one(db, "PRAGMA locking_mode", [](const Statement& st) { return st.text(0); }) ==
         "exclusive";
}

}  // namespace kestrova::db
