/*
 * Finds which directory entry a file just placed ended up under. For a name that every drive keeps
 * byte for byte, an lstat of the destination decides. For any other name, the constructor lists
 * the folder before the placing. Afterwards, `kept_path` lists it again and takes the single new
 * entry, other than a staging name, whose size and SHA-256 match the placed bytes. A
 * `KeptNameCheck` must therefore be made before the file is placed and asked only after.
 */
#include "utils/kept_name.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "utils/ascii_case.h"
#include "utils/errors.h"
#include "utils/file_hash.h"
#include "utils/naming_calls.h"

namespace kestrova {
namespace fs = std::filesystem;
namespace {

// Any error while opening or advancing the iteration ends the loop and throws, so a partial
// listing is never returned.
std::unordered_set<std::string> listed_names(const fs::path& folder) {
  std::unordered_set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.insert(it->path().filename().string());
  if (ec) throw IoError(ec);
  return names;
}

// "con", "CON.txt", "lpt1.tar.gz": Windows takes the part before the first dot for a device.
bool is_device_name(std::string_view name) {
  // With no dot, find gives npos and substr keeps the whole name; "lpt1.tar.gz" gives "lpt1": four
  // characters, an "lpt" start and the digit '1', so it is a device.
  const std::string base = ascii_lower(name.substr(0, name.find('.')));
  static constexpr std::array<std::string_view, 6> kDevices = {"con", "prn",    "aux",
                                                               "nul", "conin$", "conout$"};
  if (std::find(kDevices.begin(), kDevices.end(), base) != kDevices.end()) return true;
  return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
         base[3] >= '0' && base[3] <= '9';
}

// The regular file at `path`: 1, none: 0, an error other than a missing entry: -1 (errno set).
int regular_file_at(const fs::path& path, struct stat& st) {
  // lstat does not follow a link, so a symbolic link at `path` counts as 0, not as a regular file.
  if (naming_calls().lstat(path.c_str(), &st) == 0) return S_ISREG(st.st_mode) ? 1 : 0;
  return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
}

bool holds(const fs::path& path, const CopiedFile& placed) {
  struct stat st {};
  // The size is compared first, so only candidates of the right length are hashed.
  if (regular_file_at(path, st) != 1 || st.st_size != placed.size_bytes) return false;
  try {
    return hash_file_sha256(path) == placed.sha256;
  } catch (const IoError&) {
    return false;
  }
}

}  // namespace

CopiedFile bytes_of(const fs::path& path) {
  CopiedFile bytes;
  std::error_code ec;
  bytes.size_bytes = static_cast<int64_t>(fs::file_size(path, ec));
  if (ec) throw IoError(ec);
  bytes.sha256 = hash_file_sha256(path);
  return bytes;
}

bool kept_as_given_everywhere(std::string_view name) {
  // An empty name is refused here, which sends it to the listing path.
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  for (const char c : name) {
    // Where char is signed, a byte of 0x80 or above is negative and is caught by `c < 0x20`.
    if (c < 0x20 || c > 0x7e) return false;
    if (std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  return !is_device_name(name);
}

KeptNameCheck::KeptNameCheck(fs::path destination) : destination_(std::move(destination)) {
  // Otherwise `listed_before_` stays empty, so `needs_bytes` answers false and `kept_path` skips
  // every listing.
  if (!kept_as_given_everywhere(destination_.filename().string()))
    listed_before_ = listed_names(destination_.parent_path());
}

fs::path KeptNameCheck::kept_path(const CopiedFile& placed) const {
  struct stat st {};
  const int answers = regular_file_at(destination_, st);
  if (answers < 0) throw IoError::from_errno(errno);
  if (!listed_before_) {
    if (answers == 1) return destination_;
    throw IoError::from_errno(ENOENT);
  }
  const auto added = added_entry(placed);
  // If "Facture." answers but the folder lists only "Facture", the new entry "Facture" is returned
  // rather than the name given.
  if (answers == 1) return added ? *added : destination_;
  // Neither answering nor added means nothing was found; an added entry the name cannot reach is
  // reported with its path.
  if (!added) throw IoError::from_errno(ENOENT);
  throw NameKeptOtherwise(*added);
}

std::optional<fs::path> KeptNameCheck::added_entry(const CopiedFile& placed) const {
  const fs::path folder = destination_.parent_path();
  const auto listed = listed_names(folder);
  // An exact listing of the given name shows that the drive kept it as given, so no other entry is
  // sought.
  if (listed.contains(destination_.filename().string())) return std::nullopt;
  std::optional<fs::path> found;
  for (const auto& name : listed) {
    // Entries present before the placing, and staging copies, cannot be the placed file.
    if (listed_before_->contains(name) || StagedCopy::is_staging_name(name)) continue;
    if (!holds(folder / name, placed)) continue;
    // Two new entries of the same bytes (another computer's meanwhile): neither is provably ours.
    if (found) return std::nullopt;
    found = folder / name;
  }
  return found;
}

std::vector<std::string> names_not_listed(const fs::path& folder,
                                          const std::vector<std::string>& names) {
  const auto present = listed_names(folder);
  std::vector<std::string> missing;
  for (const auto& name : names) {
    // Each name is looked up in one listing; a name repeated in `names` is reported each time it
    // is missing.
    if (!present.contains(name)) missing.push_back(name);
  }
  return missing;
}

}  // namespace kestrova
