#include "services/unfinished_export.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "utils/ascii_case.h"
#include "utils/errors.h"
#include "utils/kill_point.h"
#include "utils/made_folders.h"
#include "utils/uuid.h"

namespace kestrova::services {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHiddenPrefix = ".kestrova-export-";
constexpr std::string_view kHiddenSuffix = ".part";
constexpr std::size_t kUuidLength = 36;
constexpr std::size_t kWriterSuffixLength = 7;  // ".XXXXXX", from mkstemp

// The hidden files of `folder` that no export is writing: only called while
// no other export holds the folder.
void remove_left_exports(const fs::path& folder) {
  std::vector<fs::path> left;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code unreadable;
    if (is_unfinished_export_name(it->path().filename().string()) &&
        fs::is_regular_file(it->symlink_status(unreadable)))
      left.push_back(it->path());
  }
  for (const auto& path : left) fs::remove(path, ec);
}

// A lock on the folder itself, shared by the exports writing there; the one
// that gets it alone first clears what killed exports left. A folder that
// cannot be locked (another file system's rules) is written unswept and
// unlocked, so that debris is never taken for a live export's file.
std::optional<UniqueFd> sweep_and_hold(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  UniqueFd held(fd);
  if (::flock(held.get(), LOCK_EX | LOCK_NB) == 0) remove_left_exports(folder);
  if (::flock(held.get(), LOCK_SH | LOCK_NB) != 0) return std::nullopt;
  return held;
}

}  // namespace

bool is_unfinished_export_name(std::string_view name) {
  if (!name.starts_with(kHiddenPrefix)) return false;
  name.remove_prefix(kHiddenPrefix.size());
  if (!is_uuid_v4_text(name.substr(0, kUuidLength))) return false;
  name.remove_prefix(kUuidLength);
  if (!name.starts_with(kHiddenSuffix)) return false;
  name.remove_prefix(kHiddenSuffix.size());
  return name.empty() || (name.size() == kWriterSuffixLength && name[0] == '.' &&
                          std::all_of(name.begin() + 1, name.end(), is_ascii_alnum));
}

UnfinishedExport::UnfinishedExport(const fs::path& target)
    : target_(target),
      working_(target.parent_path() /
               (std::string(kHiddenPrefix) + new_uuid_v4() + std::string(kHiddenSuffix))),
      folder_lock_(sweep_and_hold(target.parent_path())) {
  UniqueFd(::open(working_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)).close();
}

UnfinishedExport::~UnfinishedExport() {
  if (finished_) return;
  std::error_code ignored;
  fs::remove(working_, ignored);
}

void UnfinishedExport::finish() {
  // The ZIP writer flushes nothing: its bytes reach the disk here.
  sync_to_disk(UniqueFd(::open(working_.c_str(), O_RDONLY | O_CLOEXEC)).get());
  kill_point("export:zip-flushed");
  if (::rename(working_.c_str(), target_.c_str()) != 0) throw IoError::from_errno(errno);
  finished_ = true;
  flush_folder_entries(target_.parent_path());
}

}  // namespace kestrova::services
