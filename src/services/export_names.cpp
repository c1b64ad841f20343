/*
 * Each call of ExportNames::next raises the count for the raw file name, numbers the name, then
 * replaces separator characters, so numbering always sees the name as given.
 */
#include "services/export_names.h"

namespace kestrova::services {

std::string numbered_name(std::string_view filename, int k) {
  if (k <= 1) return std::string(filename);
  const std::string number = " (" + std::to_string(k) + ")";
  const auto dot = filename.rfind('.');
  if (dot == std::string_view::npos) return std::string(filename) + number;
  return std::string(filename.substr(0, dot)) + number + std::string(filename.substr(dot));
}

std::string safe_base_name(std::string_view name) {
  // A name of n characters becomes n underscores: ".." gives "__" and an empty name gives "_".
  if (name.empty() || name == "." || name == "..")
    return std::string(name.empty() ? 1 : name.size(), '_');
  std::string safe(name);
  for (char& c : safe) {
    if (c == '/' || c == '\\' || c == '\0') c = '_';
  }
  return safe;
}

std::string ExportNames::next(const std::string& filename) {
  const int k = ++counts_[filename];
  return safe_base_name(numbered_name(filename, k));
}

}  // namespace kestrova::services
