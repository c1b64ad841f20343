#include "utils/kept_name.h"

#include <algorithm>
#include <unordered_set>

#include "utils/errors.h"

namespace kestrova {
namespace fs = std::filesystem;
namespace {

std::vector<std::string> listed_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec) throw IoError(ec);
  return names;
}

}  // namespace

std::optional<std::string> kept_name(const fs::path& folder, const std::string& name,
                                     const FileIdentity& identity) {
  const std::vector<std::string> names = listed_names(folder);
  if (std::find(names.begin(), names.end(), name) != names.end() &&
      regular_file_identity(folder / name) == identity)
    return name;
  // Only a drive that changed the name gets here: each entry is asked.
  for (const auto& listed : names) {
    if (regular_file_identity(folder / listed) == identity) return listed;
  }
  return std::nullopt;
}

fs::path kept_path(const fs::path& placed, const FileIdentity& identity) {
  const auto kept = kept_name(placed.parent_path(), placed.filename().string(), identity);
  if (!kept) throw IoError(std::make_error_code(std::errc::no_such_file_or_directory));
  return placed.parent_path() / *kept;
}

std::vector<std::string> names_not_listed(const fs::path& folder,
                                          const std::vector<std::string>& names) {
  const std::vector<std::string> listed = listed_names(folder);
  const std::unordered_set<std::string> present(listed.begin(), listed.end());
  std::vector<std::string> missing;
  for (const auto& name : names) {
    if (!present.contains(name)) missing.push_back(name);
  }
  return missing;
}

}  // namespace kestrova
