#include "utils/made_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "utils/errors.h"
#include "utils/fd.h"

namespace kestrova {
namespace fs = std::filesystem;

std::vector<fs::path> make_missing_folders(const fs::path& folder) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path p = folder; p.has_relative_path() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
  }
  std::vector<fs::path> made;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0777) == 0) {
      made.push_back(*it);
    } else if (errno != EEXIST) {
      const int err = errno;
      for (auto m = made.rbegin(); m != made.rend(); ++m) ::rmdir(m->c_str());
      throw IoError::from_errno(err);
    }
  }
  // A file standing where the folder should be is the system's own refusal,
  // not a failure of whatever is written into it next.
  if (!folder.empty() && !fs::is_directory(folder, ec)) throw IoError::from_errno(ENOTDIR);
  return made;
}

void flush_folder_entries(const fs::path& folder, const std::vector<fs::path>& made) {
  sync_to_disk(open_folder(folder).get());
  for (const auto& made_folder : made) sync_to_disk(open_folder(made_folder.parent_path()).get());
}

}  // namespace kestrova
