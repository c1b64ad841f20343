#pragma once
// An export's ZIP file while it is written: a hidden file beside the chosen
// one (".kestrova-export-<uuid>.part", the ZIP writer's own temporary files
// that name and ".XXXXXX"), which takes the chosen name only once whole and
// on disk. While it is written the export holds a shared lock on the folder;
// an export that finds no other one writing there first removes what killed
// exports left in it.
#include <filesystem>
#include <optional>
#include <string_view>

#include "utils/fd.h"

namespace kestrova::services {

class UnfinishedExport {
 public:
  // Sweeps the folder of `target` when no export is writing there, then
  // creates the hidden file empty (0666 less the umask). Throws IoError when
  // it cannot be created.
  explicit UnfinishedExport(const std::filesystem::path& target);
  // Removes the hidden file unless `finish` ran.
  ~UnfinishedExport();
  UnfinishedExport(const UnfinishedExport&) = delete;
  UnfinishedExport& operator=(const UnfinishedExport&) = delete;

  const std::filesystem::path& path() const { return working_; }  // where to write
  // Flushes the written file, renames it over the target and flushes the
  // folder, so the export is on disk under its name. Throws IoError.
  void finish();

 private:
  std::filesystem::path target_;
  std::filesystem::path working_;
  std::optional<UniqueFd> folder_lock_;
  bool finished_ = false;
};

// Whether `name` is one that an export's hidden file, or the ZIP writer's
// temporary file made from it, has.
bool is_unfinished_export_name(std::string_view name);

}  // namespace kestrova::services
