#include "services/unfinished_backup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "utils/ascii_case.h"
#include "utils/errors.h"
#include "utils/file_move.h"
#include "utils/made_folders.h"
#include "utils/utf8.h"

namespace kestrova::services {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHiddenPrefix = ".Kestrova-Backup-";
constexpr std::string_view kHiddenSuffix = ".part";
// The writer's record, inside the hidden folder; gone before the folder is renamed.
constexpr std::string_view kWriterRecordName = "kestrova.holder";

// A folder is made and locked in one step as far as sweeps in this process
// can tell, so a sweep never takes a folder whose writer has yet to lock it.
std::mutex& making_or_sweeping() {
  static std::mutex mutex;
  return mutex;
}

[[noreturn]] void refuse_existing(const fs::path& folder) {
  throw Error("Backup target already exists: " + utf8_lossy(folder.string()));
}

[[noreturn]] void say_removed(const fs::path& final_folder) {
  throw Error("The backup " + utf8_lossy(final_folder.string()) +
              " was removed before it was finished, perhaps by a backup from another computer "
              "into the same folder. No backup was made: start it again.");
}

platform::HeldRecord claim_as_writer(const fs::path& folder) {
  auto claim = platform::HeldRecord::claim(folder / kWriterRecordName);
  // The folder is new: only one of ours could have claimed it.
  if (!std::holds_alternative<platform::HeldRecord>(claim)) throw IoError::from_errno(EEXIST);
  return std::move(std::get<platform::HeldRecord>(claim));
}

// A killed writer of this computer leaves a record naming a dead process; a
// writer elsewhere stops refreshing its record; an older version's writer
// wrote none, and its folder stops changing.
bool abandoned(const fs::path& folder, const platform::HolderRules& rules) {
  const auto judged = platform::judge_holder_record(folder / kWriterRecordName, rules);
  if (judged.standing == platform::Standing::kAbsent)
    return platform::unchanged_past_bound(folder, rules);
  return judged.standing == platform::Standing::kStale;
}

// The lock lives as long as the descriptor; a killed writer's lock goes with it.
std::optional<UniqueFd> lock_folder(const fs::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return std::nullopt;
  return fd;
}

// ".Kestrova-Backup-" + "%Y%m%d-%H%M%S" + ".part", the stamp ending in "Z"
// when in UTC (older versions wrote local time without it), and nothing else.
bool is_unfinished_name(std::string_view name) {
  if (!name.starts_with(kHiddenPrefix) || !name.ends_with(kHiddenSuffix)) return false;
  name.remove_prefix(kHiddenPrefix.size());
  name.remove_suffix(kHiddenSuffix.size());
  if (name.ends_with('Z')) name.remove_suffix(1);
  if (name.size() != 15 || name[8] != '-') return false;
  return std::all_of(name.begin(), name.end(),
                     [i = 0](char c) mutable { return i++ == 8 || is_ascii_digit(c); });
}

}  // namespace

fs::path unfinished_name(const fs::path& final_folder) {
  return final_folder.parent_path() /
         ("." + final_folder.filename().string() + std::string(kHiddenSuffix));
}

UnfinishedBackup::UnfinishedBackup(const fs::path& final_folder)
    : final_(final_folder), working_(unfinished_name(final_folder)) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(final_, ec))) refuse_existing(final_);
  made_parents_ = make_missing_folders(final_.parent_path());
  const std::lock_guard guard(making_or_sweeping());
  // The exclusive mkdir makes two backups of the same second collide here.
  if (::mkdir(working_.c_str(), 0777) != 0) {
    if (errno == EEXIST) refuse_existing(final_);
    throw IoError::from_errno(errno);
  }
  try {
    if (auto lock = lock_folder(working_)) lock_.emplace(std::move(*lock));
    writer_.emplace(claim_as_writer(working_));
  } catch (const IoError&) {
    ::rmdir(working_.c_str());
    throw;
  }
}

UnfinishedBackup::~UnfinishedBackup() {
  if (finished_) return;
  // Not a folder whose record went under us: another writer may be removing it.
  if (writer_ && !writer_->still_ours()) return;
  writer_.reset();
  std::error_code ignored;
  fs::remove_all(working_, ignored);
}

void UnfinishedBackup::require_still_there() const {
  if (!writer_ || !writer_->still_ours()) say_removed(final_);
}

void UnfinishedBackup::finish() {
  require_still_there();
  writer_.reset();  // the record is no part of the backup
  flush_folder_entries(working_);
  if (!rename_without_replacing(working_, final_)) {
    if (errno == ENOENT) say_removed(final_);
    if (errno == EEXIST || errno == ENOTEMPTY) refuse_existing(final_);
    if (errno != EINVAL) throw IoError::from_errno(errno);
    // This file system cannot rename without replacing.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(final_, ec))) refuse_existing(final_);
    fs::rename(working_, final_, ec);
    if (ec) throw IoError(ec);
  }
  finished_ = true;
  flush_folder_entries(final_.parent_path(), made_parents_);
}

std::size_t sweep_unfinished_backups(const fs::path& parent, const platform::HolderRules& rules) {
  const std::lock_guard guard(making_or_sweeping());
  std::size_t removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path folder = it->path();
    std::error_code unreadable;
    if (!is_unfinished_name(folder.filename().string()) ||
        !fs::is_directory(fs::symlink_status(folder, unreadable)))
      continue;
    try {
      const auto lock = lock_folder(folder);
      if (!lock || !abandoned(folder, rules)) continue;  // a backup is writing it now
      std::error_code failed;
      fs::remove_all(folder, failed);
      if (!failed) ++removed;
    } catch (const IoError&) {
    }
  }
  return removed;
}

}  // namespace kestrova::services
