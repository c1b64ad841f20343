#include "db/page_map.h"

#include "utils/network_drive.h"

namespace kestrova::db {

bool maps_library_pages(bool keyed, bool on_network_or_fuse_drive) {
  return !keyed && !on_network_or_fuse_drive;
}

bool maps_library_at(const std::filesystem::path& database, bool keyed) {
  std::filesystem::path folder = database.parent_path();
  if (folder.empty()) folder = ".";
  // A keyed file's drive does not matter, and is not asked.
  return maps_library_pages(keyed,
                            !keyed && database != ":memory:" && on_network_or_fuse_drive(folder));
}

}  // namespace kestrova::db
