#pragma once
// A backup's damaged or missing files named as the user knows them: the
// archive that holds the file and the file's own name, not its place in
// storage.
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "utils/json_columns.h"

namespace kestrova::services {

struct NamedStoredFile {
  std::string path;                         // as the manifest lists it: "files/<stored path>"
  std::optional<std::string> archive_name;  // null for a file of the Inbox, or one unknown
  std::string file_name;

  OrderedJson to_json() const;
};

// Names each manifest path of `paths`, in its order, from the document
// stored there (the current one before a trashed one). A path that no
// document holds, or a library that cannot be read, keeps the path's last
// component as its file name and no archive. The caller holds the lock.
std::vector<NamedStoredFile> name_stored_files(const db::Db& conn,
                                               const std::vector<std::string>& paths);

}  // namespace kestrova::services
