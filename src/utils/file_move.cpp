#include "utils/file_move.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "utils/errors.h"
#include "utils/hashed_copy.h"
#include "utils/made_folders.h"

namespace kestrova {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void throw_moving_error(int err) {
  if (err == EEXIST) throw DestinationExists();
  throw IoError::from_errno(err);
}

}  // namespace

bool rename_without_replacing(const fs::path& from, const fs::path& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

MovedFile::MovedFile(fs::path source, fs::path destination)
    : source_(std::move(source)), destination_(std::move(destination)) {
  made_folders_ = make_missing_folders(destination_.parent_path());
  if (rename_without_replacing(source_, destination_)) return;
  const int err = errno;
  // EINVAL: this file system cannot rename without replacing; EXDEV: the
  // destination is on another one.
  if (err != EINVAL && err != EXDEV) throw_moving_error(err);
  kind_ = Kind::kDuplicated;
  if (err == EINVAL) {
    // A new link never replaces either; where links are not supported, copy.
    if (::link(source_.c_str(), destination_.c_str()) == 0) return;
    if (errno == EEXIST) throw DestinationExists();
  }
  copy_to_new_file(source_, destination_);
}

MovedFile::~MovedFile() {
  if (committed_) return;
  if (kind_ == Kind::kRenamed) {
    rename_without_replacing(destination_, source_);
  } else {
    ::unlink(destination_.c_str());
  }
}

void MovedFile::flush_entries() const {
  flush_folder_entries(destination_.parent_path(), made_folders_);
  if (source_.parent_path() != destination_.parent_path())
    flush_folder_entries(source_.parent_path());
}

void MovedFile::commit() {
  committed_ = true;
  if (kind_ == Kind::kDuplicated) ::unlink(source_.c_str());
}

}  // namespace kestrova
