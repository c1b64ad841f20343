#include "utils/paths.h"

namespace kestrova {

std::filesystem::path join_storage_path(std::string_view storage_root,
                                        std::string_view relative_path) {
  // Stored paths always use "/"; make_preferred turns it into the platform's separator.
  return std::filesystem::path(storage_root) /
         std::filesystem::path(relative_path).make_preferred();
}

}  // namespace kestrova
