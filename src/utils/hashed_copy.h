#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/errors.h"
#include "utils/fd.h"

namespace kestrova {

// The exclusive create found an entry already there; nothing was written.
struct DestinationExists : IoError {
  DestinationExists() : IoError(std::make_error_code(std::errc::file_exists)) {}
};

// Which file an entry is: a rename keeps it, another file at the same path has another.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// The drive refused to create an entry of that name (a FAT drive and ":", say).
struct NameRefused : IoError {
  NameRefused() : IoError(std::make_error_code(std::errc::invalid_argument)) {}
};

struct CopiedFile {
  int64_t size_bytes = 0;
  std::string sha256;     // of the bytes written, 64 lower-case hexadecimal characters
  FileIdentity identity;  // of the file written
};

// The identity of the regular file at `path` (a link is not followed), or nothing.
std::optional<FileIdentity> regular_file_identity(const std::filesystem::path& path);

// How a staged copy reaches the disk: whole before its constructor returns,
// or through the caller's `flush_copy` and `flush_entries`, so that the
// flushes can run beside other work.
enum class Flush { kInConstructor, kByCaller };

// The permission bits a staged copy takes: those of a file newly made here
// (0666 less the umask), or the source's own (a restore gives back a file as
// it was backed up).
enum class CopyMode { kNewFile, kSource };

// A copy of `source`, hashed while written in one pass, under a private
// hidden name (`staging_name`, by default ".<uuid>.part", created exclusively
// with mode 0600, then given its `CopyMode` once whole, where the drive can
// set a mode) in `folder`, which is made with its missing ancestors (0777
// less the umask). Until `place_at` succeeds, the destructor removes the copy
// (closed first: a FUSE drive turns the unlink of an open file into a hidden
// name) and the folders it made (when still empty).
class StagedCopy {
 public:
  // A fresh hidden name, for callers that record it before the copy begins.
  static std::string new_staging_name();
  // Whether an entry's name has the form of such a hidden name.
  static bool is_staging_name(std::string_view name);

  // Throws IoError; nothing made stays.
  StagedCopy(const std::filesystem::path& source, const std::filesystem::path& folder,
             const std::string& staging_name = new_staging_name(),
             Flush flush = Flush::kInConstructor, CopyMode mode = CopyMode::kNewFile);
  ~StagedCopy();
  StagedCopy(const StagedCopy&) = delete;
  StagedCopy& operator=(const StagedCopy&) = delete;

  const CopiedFile& copied() const { return copied_; }
  // The copy's; after `place_at`, that of the file placed.
  const FileIdentity& identity() const { return identity_; }

  // Moves the copy to `destination`, an entry of the same folder (see
  // `place_without_replacing`; where the drive has neither no-replace renames
  // nor links, the copy is closed and the placed file is a second copy).
  // Never replaces an entry, not even one made a moment before. Answers the
  // path the file kept (see `KeptNameCheck`), which then belongs to the
  // caller. Throws DestinationExists, NameRefused or IoError with nothing left
  // at the destination, unless its removal failed too (`left_behind`).
  std::filesystem::path place_at(const std::filesystem::path& destination);
  // What a failed `place_at` had placed and could not take away.
  const std::optional<std::filesystem::path>& left_behind() const { return left_behind_; }
  // Moves the copy to `destination`, an entry of the same folder, replacing
  // a file there in one step (a link there is replaced, not followed).
  // Throws IoError and the copy stays for the destructor.
  void place_over(const std::filesystem::path& destination);
  // Flushes the copy's bytes to disk, before or after placing (with
  // Flush::kInConstructor, or once placed as a link or second copy, they are
  // already there). Throws IoError.
  void flush_copy() const;
  // Flushes the entries that name the copy placed at `destination`: in its
  // folder, and of each folder the copy made in the folder above. Throws IoError.
  // Neither flush changes this object: either may run on another thread
  // while the caller goes on with other work than placing.
  void flush_entries(const std::filesystem::path& destination) const;

 private:
  // Flushes and closes the copy: a drive may refuse to read a file still open
  // for writing, or hide one unlinked while open. Throws IoError.
  void close_copy();
  void discard();
  void take_back(const std::filesystem::path& placed);

  std::vector<std::filesystem::path> made_folders_;  // outermost first
  std::filesystem::path temp_;
  std::optional<UniqueFd> out_;  // kept open for the caller's flush
  CopiedFile copied_;
  FileIdentity identity_;
  bool placed_ = false;
  std::optional<std::filesystem::path> left_behind_;
};

// Opens `source`, creates the missing folders above `destination`, then
// creates `destination` exclusively (any existing entry, a link included, is
// left alone and fails with DestinationExists; a name the drive refuses fails
// with NameRefused) and copies into it, hashing the bytes as they are written,
// in one pass; the file is flushed to disk. Throws IoError; a destination this
// call created is removed again on failure.
CopiedFile copy_to_new_file(const std::filesystem::path& source,
                            const std::filesystem::path& destination);

}  // namespace kestrova
