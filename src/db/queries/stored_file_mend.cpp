#include "db/queries/stored_file_mend.h"

#include <optional>

#include "db/queries/document_import.h"
#include "utils/errors.h"
#include "utils/file_hash.h"
#include "utils/storage_folder.h"

namespace kestrova::db {
namespace fs = std::filesystem;

bool stored_file_is_damaged(const Document& document, const std::string& storage_root) {
  const fs::path stored = path_in_storage_root(storage_root, document.relative_path);
  // A file that is not there at all may be on a root that is away, or under
  // another root than the one given: not for an import to make again.
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(stored, ec))) return false;
  try {
    return hash_file_sha256(stored) != document.file_hash;
  } catch (const IoError&) {
    return true;  // there, but no longer readable as the file it was
  }
}

void mend_stored_file(const Document& document, const std::string& storage_root,
                      const fs::path& source, StagedCopy& staged, const fs::path& staged_folder) {
  const fs::path stored = path_in_storage_root(storage_root, document.relative_path);
  // A rename replaces a file in one step only within its folder.
  std::optional<StagedCopy> beside;
  StagedCopy* copy = &staged;
  if (stored.parent_path() != staged_folder) {
    beside.emplace(source, stored.parent_path());
    if (beside->copied().sha256 != document.file_hash)
      throw ImportRefused("The file changed while it was read; try again.");
    copy = &*beside;
  }
  copy->flush_copy();
  copy->place_over(stored);
  copy->flush_entries(stored);
}

}  // namespace kestrova::db
