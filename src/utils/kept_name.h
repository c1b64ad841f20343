#pragma once
// The name a file kept. A drive may store a name otherwise than it was given
// (a FAT drive drops a trailing dot, a Samba share shows "Facture." only as
// "FJP0LT~N", a Mac's drive recomposes accents) and may or may not find the
// file by the name given; only the folder's listing tells which name the file
// has. Inode numbers tell nothing here: a FUSE drive gives them per path.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "utils/hashed_copy.h"

namespace kestrova {

// Whether every drive keeps `name` byte for byte: printable ASCII without the
// characters Windows refuses, ending in neither a dot nor a space, and not a
// name Windows keeps for a device ("con", "aux.txt"). Such a name is taken as
// kept when it answers, without listing its folder.
bool kept_as_given_everywhere(std::string_view name);

// The drive keeps the name given only in another form, `kept`, that the name
// given no longer finds: a name refused, with the file still at `kept`.
struct NameKeptOtherwise : NameRefused {
  explicit NameKeptOtherwise(std::filesystem::path kept_path) : kept(std::move(kept_path)) {}
  std::filesystem::path kept;
};

// The size and hash of the regular file at `path`, as a copy of it would
// report them. Throws IoError.
CopiedFile bytes_of(const std::filesystem::path& path);

// Finds the name kept by a file about to be placed at `destination`. Made
// before the placing: for a name a drive may change, it lists the folder, so
// that the entry the placing adds can be told from those already there.
class KeptNameCheck {
 public:
  // Throws IoError when the folder cannot be listed.
  explicit KeptNameCheck(std::filesystem::path destination);

  // Whether `kept_path` needs the placed bytes: only for a name a drive may
  // change; for any other name they may be left empty.
  bool needs_bytes() const { return listed_before_.has_value(); }

  // The path of the file just placed at the destination with the bytes
  // `placed`: the destination when the drive keeps its name (for a name every
  // drive keeps, when it answers as a regular file), else the one entry that
  // the placing added and that holds those bytes, when the name given still
  // finds it; NameKeptOtherwise when it does not. Throws IoError (ENOENT
  // when nothing was found). Removes nothing.
  std::filesystem::path kept_path(const CopiedFile& placed) const;

 private:
  std::optional<std::filesystem::path> added_entry(const CopiedFile& placed) const;

  std::filesystem::path destination_;
  std::optional<std::unordered_set<std::string>> listed_before_;
};

// Those of `names` that `folder` does not list byte for byte, in their order.
// Throws IoError when the folder cannot be listed.
std::vector<std::string> names_not_listed(const std::filesystem::path& folder,
                                          const std::vector<std::string>& names);

}  // namespace kestrova
