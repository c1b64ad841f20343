/*
 * Reports which of the four CJK character collections lack a non-empty CMap folder under the data
 * directory.
 */
#include "sidecar/pdf_cjk_data.h"

namespace kestrova::sidecar {

std::vector<std::string> missing_cjk_cmaps(const std::filesystem::path& data_dir) {
  std::vector<std::string> missing;
  for (const char* collection : {"Adobe-GB1", "Adobe-CNS1", "Adobe-Japan1", "Adobe-Korea1"}) {
    std::error_code error;
    const auto folder = data_dir / "cMap" / collection;
    // The error_code overloads do not throw; an error from either check counts as missing, as does
    // an empty folder.
    if (!std::filesystem::is_directory(folder, error) || std::filesystem::is_empty(folder, error) ||
        error)
      missing.emplace_back(collection);
  }
  return missing;
}

}  // namespace kestrova::sidecar
