/*
 * Moves the live database and its "-wal" and "-shm" files to and from names ending in ".replaced",
 * flushing the parent folder's entries after each move. Setting aside and putting back undo each
 * other, finish_put_back repairs a state left half done, and discarding removes the kept set.
 * Companion renames ignore their errors, since a missing companion is an ordinary case.
 */
#include "services/replaced_library.h"

#include <string>

#include "utils/errors.h"
#include "utils/made_folders.h"

namespace kestrova::services {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCompanions[] = {"-wal", "-shm"};
constexpr std::string_view kKeptSuffix = ".replaced";

// concat appends to the file name: "kestrova.db" with "-wal" gives "kestrova.db-wal", where
// operator/ would make a child path.
fs::path companion(const fs::path& live, const char* suffix) {
  return fs::path(live).concat(suffix);
}

fs::path kept(const fs::path& file) { return fs::path(file).concat(kKeptSuffix); }

// Renames each companion of `live` from `from(c)` to `to(c)` that exists.
template <class From, class To>
void move_companions(const fs::path& live, From from, To to) {
  for (const char* suffix : kCompanions) {
    std::error_code ignored;
    fs::rename(from(companion(live, suffix)), to(companion(live, suffix)), ignored);
  }
}

const auto as_is = [](const fs::path& file) { return file; };

void flush_quietly(const fs::path& folder) {
  try {
    flush_folder_entries(folder);
  } catch (const Error&) {
    // A later flush of the folder carries the names.
  }
}

}  // namespace

bool set_live_library_aside(const fs::path& live) {
  std::error_code status_error;
  // symlink_status judges a link itself, so a link in the library's place is not a regular file
  // and is refused.
  const auto status = fs::symlink_status(live, status_error);
  // A folder in the library's place holds nothing a restore could replace.
  if (fs::exists(status) && !fs::is_regular_file(status)) return false;
  move_companions(live, as_is, kept);
  flush_quietly(live.parent_path());
  std::error_code ec;
  fs::rename(live, kept(live), ec);
  // A missing live database still answers true, with any companions already moved aside.
  if (ec && ec != std::errc::no_such_file_or_directory) {
    // Only the companions moved, so only they are moved back.
    move_companions(live, kept, as_is);
    flush_quietly(live.parent_path());
    return false;
  }
  flush_quietly(live.parent_path());
  return true;
}

bool replaced_library_kept(const fs::path& live) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(kept(live), ec));
}

void discard_replaced_library(const fs::path& live) {
  std::error_code ignored;
  for (const char* suffix : kCompanions) fs::remove(kept(companion(live, suffix)), ignored);
  flush_quietly(live.parent_path());
  fs::remove(kept(live), ignored);
  flush_quietly(live.parent_path());
}

void put_back_replaced_library(const fs::path& live) {
  std::error_code ec;
  for (const char* suffix : kCompanions) fs::remove(companion(live, suffix), ec);
  flush_quietly(live.parent_path());
  fs::rename(kept(live), live, ec);
  if (ec) throw IoError(ec);
  flush_quietly(live.parent_path());
  move_companions(live, kept, as_is);
  flush_quietly(live.parent_path());
}

void finish_put_back(const fs::path& live) {
  if (replaced_library_kept(live)) {
    std::error_code ec;
    // A live database in its place, or a status that cannot be read, leaves the kept library
    // alone.
    if (fs::exists(fs::symlink_status(live, ec)) || ec) return;
    try {
      put_back_replaced_library(live);
    } catch (const Error&) {
      // Tried again at the next start.
    }
    return;
  }
  // No kept database: only kept companions, if any, go back to their live names.
  move_companions(live, kept, as_is);
  flush_quietly(live.parent_path());
}

}  // namespace kestrova::services
