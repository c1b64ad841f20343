#pragma once
// A library in a fresh home for tests that run `kestrova --serve` on it,
// kill it and start it again on the same folder.
#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "utils/json_columns.h"

namespace kestrova::testing {

struct ServedLibrary {
  TempDir home;
  const std::filesystem::path root = home / "library";
  const std::filesystem::path database = home / "com.kestrova.app" / "kestrova.db";

  // Sets the storage root and makes one archive named `archive_name` through
  // a program that then stops; answers where imports go: {archiveId,
  // storageRoot}. Throws std::runtime_error when a step is refused.
  Json import_target(const std::string& archive_name) const;
};

}  // namespace kestrova::testing
