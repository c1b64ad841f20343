#include "sidecar/request_fields.h"

#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace fs = std::filesystem;

std::string required_text(const nlohmann::json& body, const std::string& key) {
  const auto found = body.find(key);
  if (found == body.end() || !found->is_string() || found->get_ref<const std::string&>().empty())
    throw RequestError(400, key + " must be a non-empty text");
  return found->get<std::string>();
}

std::optional<std::string> optional_text(const nlohmann::json& body, const std::string& key) {
  const auto found = body.find(key);
  if (found == body.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw RequestError(400, key + " must be a text or null");
  return found->get<std::string>();
}

fs::path existing_file(const nlohmann::json& body) {
  const fs::path path = required_text(body, "file_path");
  // A relative path would be read from the sidecar's own working folder,
  // which is nobody's library.
  if (!path.is_absolute()) throw RequestError(400, "file_path must be an absolute path");
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) throw RequestError(404, "file not found");
  if (!fs::is_regular_file(status)) throw RequestError(422, "the path does not name a file");
  // Every reader would fail on it with a text about its own format, which
  // says nothing of what is wrong.
  if (fs::file_size(path, ec) == 0 && !ec) throw RequestError(422, "the file is empty");
  return path;
}

}  // namespace kestrova::sidecar
