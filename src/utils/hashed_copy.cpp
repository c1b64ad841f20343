/*
 * Copies a file into a new one while hashing and counting its bytes, then gives the copy its final
 * name. StagedCopy writes under a staging name in the target folder and keeps the new file's
 * device and inode. It later renames the copy into place without replacing, falling back to a link
 * or second copy; until placed, its destructor removes the staging file and the folders it made.
 * copy_to_new_file makes such a second copy, created exclusively in an open folder.
 */
#include "utils/hashed_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "utils/errors.h"
#include "utils/fd.h"
#include "utils/file_move.h"
#include "utils/kept_name.h"
#include "utils/made_folders.h"
#include "utils/naming_calls.h"
#include "utils/regular_file.h"
#include "utils/sha256.h"
#include "utils/uuid.h"

namespace kestrova {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kBufferBytes = 65'536;

CopiedFile copy_and_hash(int in, int out) {
  Sha256 digest;
  CopiedFile copied;
  auto buffer = std::make_unique<char[]>(kBufferBytes);
  // Interrupted reads are retried here; the digest and size cover exactly the bytes written.
  while (const std::size_t n = read_some(in, buffer.get(), kBufferBytes)) {
    write_all(out, buffer.get(), n);
    digest.update(buffer.get(), n);
    copied.size_bytes += static_cast<int64_t>(n);
  }
  copied.sha256 = digest.hex();
  return copied;
}

// Read from the kernel's record: umask(2) can only be read by changing it,
// which would give files created meanwhile by other threads the wrong mode.
mode_t current_umask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) {
      // The value after "Umask:" is octal: a line "Umask:\t0022" gives 022.
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
  }
  // No such line, or no readable file, falls back to 022.
  return 022;
}

FileIdentity identity_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw IoError::from_errno(errno);
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

std::optional<FileIdentity> regular_file_identity(const fs::path& path) {
  struct stat st {};
  if (naming_calls().lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::string StagedCopy::new_staging_name() { return "." + new_uuid_v4() + ".part"; }

bool StagedCopy::is_staging_name(std::string_view name) {
  // Accepts 42 characters: a leading dot, 36 in between and ".part"; the middle characters are not
  // checked.
  return name.size() == 1 + 36 + 5 && name.starts_with('.') && name.ends_with(".part");
}

StagedCopy::StagedCopy(const fs::path& source, const fs::path& folder,
                       const std::string& staging_name, Flush flush, CopyMode mode) {
  UniqueFd in(open_regular_file(source));
  struct stat source_status {};
  // The mode is read from the open descriptor, so it is that of the file actually copied.
  if (mode == CopyMode::kSource && ::fstat(in.get(), &source_status) != 0)
    throw IoError::from_errno(errno);
  made_folders_ = make_missing_folders(folder);
  try {
    const fs::path temp = folder / staging_name;
    UniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // temp_ is set only after the exclusive create succeeded, so discard never unlinks an entry
    // this copy did not make.
    temp_ = temp;
    identity_ = identity_of(out.get());
    copied_ = copy_and_hash(in.get(), out.get());
    // Either the source's permission bits or what a new file would get: with umask 022 this is
    // 0644.
    set_mode_where_kept(out.get(), mode == CopyMode::kSource ? source_status.st_mode & 07777
                                                              : 0666 & ~current_umask());
    if (flush == Flush::kByCaller) {
      // The descriptor stays open in out_, flushed later by flush_copy or close_copy; on the other
      // path it is flushed and closed at once.
      out_.emplace(std::move(out));
      return;
    }
    sync_to_disk(out.get());
    out.close();
  } catch (...) {
    discard();
    throw;
  }
}

StagedCopy::~StagedCopy() {
  if (!placed_) discard();
}

void StagedCopy::close_copy() {
  if (!out_) return;
  sync_to_disk(out_->get());
  out_->close();
  out_.reset();
}

void StagedCopy::discard() {
  out_.reset();
  if (!temp_.empty()) naming_calls().unlink(temp_.c_str());
  // Made folders are removed last to first, and rmdir leaves any that something else has filled.
  for (auto it = made_folders_.rbegin(); it != made_folders_.rend(); ++it) ::rmdir(it->c_str());
}

void StagedCopy::take_back(const fs::path& placed) {
  // An entry already gone counts as taken back; any other failure leaves the path in left_behind_.
  if (naming_calls().unlink(placed.c_str()) != 0 && errno != ENOENT) left_behind_ = placed;
}

fs::path StagedCopy::place_at(const fs::path& destination) {
  const KeptNameCheck check(destination);
  if (!rename_without_replacing(temp_, destination)) {
    require_duplicable(errno);
    // Flushed and closed first, since duplicate_without_replacing needs a source not open for
    // writing.
    close_copy();
    const Placement placement = duplicate_without_replacing(temp_, destination);
    try {
      // A second copy is read back from the disk: it must be the bytes hashed.
      if (placement.copy && placement.copy->sha256 != copied_.sha256)
        throw IoError(std::make_error_code(std::errc::io_error));
      if (naming_calls().unlink(temp_.c_str()) != 0) throw IoError::from_errno(errno);
    } catch (const IoError&) {
      take_back(destination);
      throw;
    }
    // A copy is a different file, so its device and inode replace the staging file's.
    if (placement.copy) identity_ = placement.copy->identity;
  }
  // Set before the name check, so a throw from it does not make the destructor discard: the
  // staging name no longer holds the copy.
  placed_ = true;
  try {
    return check.kept_path(copied_);
  } catch (const NameKeptOtherwise& refused) {
    take_back(refused.kept);
    throw;
  } catch (const IoError&) {
    take_back(destination);
    throw;
  }
}

void StagedCopy::place_over(const fs::path& destination) {
  // A plain rename, which replaces whatever is at `destination`.
  if (naming_calls().rename(temp_.c_str(), destination.c_str()) != 0)
    throw IoError::from_errno(errno);
  placed_ = true;
}

void StagedCopy::flush_copy() const {
  if (out_) sync_to_disk(out_->get());
}

void StagedCopy::flush_entries(const fs::path& destination) const {
  flush_folder_entries(destination.parent_path(), made_folders_);
}

CopiedFile copy_to_new_file(const fs::path& source, const fs::path& destination) {
  const int source_fd = naming_calls().open_for_reading(source.c_str());
  if (source_fd < 0 && errno == EINVAL) throw NotARegularFile(source);
  UniqueFd in(source_fd);
  const fs::path folder = destination.has_parent_path() ? destination.parent_path() : ".";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw IoError(ec);
  const UniqueFd parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // O_EXCL refuses any existing entry, a dangling link too, so nothing is
  // ever written through a link or over another file.
  const int fd = naming_calls().open_below(parent.get(), destination.filename().c_str(),
                                           O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0 && errno == EEXIST) throw DestinationExists();
  // A FAT drive refuses a name with EINVAL, exFAT through FUSE with ENOENT:
  // the folder is open, so a missing entry can only be the name's fault.
  if (fd < 0 && (errno == EINVAL || errno == ENOENT)) throw NameRefused();
  UniqueFd out(fd);
  try {
    CopiedFile copied = copy_and_hash(in.get(), out.get());
    copied.identity = identity_of(out.get());
    sync_to_disk(out.get());
    out.close();
    return copied;
  } catch (...) {
    // Closed first: a FUSE drive turns the unlink of an open file into a hidden name.
    if (out.get() >= 0) {
      try {
        out.close();
      } catch (const IoError&) {
      }
    }
    naming_calls().unlink(destination.c_str());
    throw;
  }
}

}  // namespace kestrova
