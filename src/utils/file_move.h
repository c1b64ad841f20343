#pragma once
// Moving a stored file to a new name that must not exist yet, undone unless
// the caller commits, so a record written after the move can still fail and
// leave the file where its old record says it is.
#include <filesystem>
#include <optional>
#include <vector>

#include "utils/hashed_copy.h"

namespace kestrova {

// Renames `from` to `to` unless an entry is already at `to`; false (errno
// set) when it did not happen.
bool rename_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

struct Placement {
  // `from` still names the file (a new link), or the original of a copy.
  bool duplicated = false;
  std::optional<CopiedFile> copy;  // of a copy, the file it made
};

// Gives the file at `from` the name `to` without ever replacing an entry
// there: a rename where the file system can refuse to replace; else a new
// link; where there are no links (FAT drives, FUSE drives, network shares)
// or `to` is on another file system, an exclusive copy (see
// `copy_to_new_file`). Throws DestinationExists, NameRefused or IoError,
// leaving `from` as it was and nothing at `to`.
Placement place_without_replacing(const std::filesystem::path& from,
                                  const std::filesystem::path& to);

// After a no-replace rename failed with `err`: returns when the name is to be
// given by a link or copy instead (the file system cannot rename without
// replacing, EINVAL, or `to` is on another, EXDEV); else throws
// DestinationExists or IoError.
void require_duplicable(int err);

// The second half of `place_without_replacing`: a new link, or where there
// are none an exclusive copy. `from` is not open for writing: a drive may
// refuse to read such a file.
Placement duplicate_without_replacing(const std::filesystem::path& from,
                                      const std::filesystem::path& to);

class MovedFile {
 public:
  // Moves `source` to `destination`, making the missing folders above it,
  // with `place_without_replacing`: a link or copy leaves the source in place
  // until `commit`. Never replaces an entry: throws DestinationExists,
  // NameRefused or IoError, with the source untouched.
  MovedFile(std::filesystem::path source, std::filesystem::path destination);
  // Unless committed, puts the file back: the rename is reversed (without
  // replacing anything that took the old name meanwhile), a link or copy is
  // removed.
  ~MovedFile();
  MovedFile(const MovedFile&) = delete;
  MovedFile& operator=(const MovedFile&) = delete;

  // Where the file is now: the destination given, or the name the drive made
  // of it (see `KeptNameCheck`).
  const std::filesystem::path& destination() const { return destination_; }

  // Flushes the names the move changed: in the destination's folder (and of
  // each folder the move made above it) and in the source's. Throws IoError.
  void flush_entries() const;
  // The move is final; a source still in place is removed now, and a failure
  // to remove it is ignored (the file is already at its destination).
  void commit();

 private:
  enum class Kind { kRenamed, kDuplicated };

  void put_back(const std::filesystem::path& placed) const;

  std::filesystem::path source_;
  std::filesystem::path destination_;
  std::vector<std::filesystem::path> made_folders_;  // outermost first
  Kind kind_ = Kind::kRenamed;
  bool committed_ = false;
};

}  // namespace kestrova
