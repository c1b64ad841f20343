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
#include "utils/made_folders.h"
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
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
  }
  return 022;
}

[[noreturn]] void throw_placing_error(int err) {
  if (err == EEXIST) throw DestinationExists();
  throw IoError::from_errno(err);
}

}  // namespace

CopiedFileGuard::~CopiedFileGuard() {
  if (!kept_) ::unlink(path_.c_str());
}

std::optional<FileIdentity> regular_file_identity(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::string StagedCopy::new_staging_name() { return "." + new_uuid_v4() + ".part"; }

bool StagedCopy::is_staging_name(std::string_view name) {
  return name.size() == 1 + 36 + 5 && name.starts_with('.') && name.ends_with(".part");
}

StagedCopy::StagedCopy(const fs::path& source, const fs::path& folder,
                       const std::string& staging_name, Flush flush) {
  UniqueFd in(open_regular_file(source));
  made_folders_ = make_missing_folders(folder);
  try {
    const fs::path temp = folder / staging_name;
    UniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    temp_ = temp;
    struct stat st {};
    if (::fstat(out.get(), &st) != 0) throw IoError::from_errno(errno);
    identity_ = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    copied_ = copy_and_hash(in.get(), out.get());
    if (::fchmod(out.get(), 0666 & ~current_umask()) != 0) throw IoError::from_errno(errno);
    if (flush == Flush::kByCaller) {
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

void StagedCopy::discard() const {
  if (!temp_.empty()) ::unlink(temp_.c_str());
  for (auto it = made_folders_.rbegin(); it != made_folders_.rend(); ++it) ::rmdir(it->c_str());
}

void StagedCopy::place_at(const fs::path& destination) {
  if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL) throw_placing_error(errno);
    // This file system cannot rename without replacing; a new link never
    // replaces either.
    if (::link(temp_.c_str(), destination.c_str()) != 0) throw_placing_error(errno);
    if (::unlink(temp_.c_str()) != 0) {
      const int err = errno;
      ::unlink(destination.c_str());
      throw IoError::from_errno(err);
    }
  }
  placed_ = true;
}

void StagedCopy::place_over(const fs::path& destination) {
  if (::rename(temp_.c_str(), destination.c_str()) != 0) throw IoError::from_errno(errno);
  placed_ = true;
}

void StagedCopy::flush_copy() const {
  if (out_) sync_to_disk(out_->get());
}

void StagedCopy::flush_entries(const fs::path& destination) const {
  flush_folder_entries(destination.parent_path(), made_folders_);
}

CopiedFile copy_to_new_file(const fs::path& source, const fs::path& destination) {
  UniqueFd in(open_regular_file(source));
  if (destination.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(destination.parent_path(), ec);
    if (ec) throw IoError(ec);
  }
  // O_EXCL refuses any existing entry, a dangling link too, so nothing is
  // ever written through a link or over another file.
  const int fd =
      ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) throw DestinationExists();
  UniqueFd out(fd);
  try {
    CopiedFile copied = copy_and_hash(in.get(), out.get());
    sync_to_disk(out.get());
    out.close();
    return copied;
  } catch (...) {
    ::unlink(destination.c_str());
    throw;
  }
}

}  // namespace kestrova
