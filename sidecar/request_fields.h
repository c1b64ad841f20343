#pragma once
// The members of a request body the sidecar's own routes read. A member that
// is missing or of the wrong type is a RequestError 400 that names it.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kestrova::sidecar {

// A non-empty text.
std::string required_text(const nlohmann::json& body, const std::string& key);
// A text, or nothing when the member is absent or null.
std::optional<std::string> optional_text(const nlohmann::json& body, const std::string& key);

// `file_path` naming a regular file by its absolute path: 400 for a relative
// path, 404 when nothing is there, 422 when it is not a file or the file is empty.
std::filesystem::path existing_file(const nlohmann::json& body);

}  // namespace kestrova::sidecar
