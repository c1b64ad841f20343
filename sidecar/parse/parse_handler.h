#pragma once
// POST /parse: {file_path, file_type} to the text of a docx, xlsx, eml or msg
// file as a ParseResult.
#include <nlohmann/json.hpp>

namespace kestrova::sidecar {

// RequestError 400 for a bad body, 415 for another file type, 404 for a
// missing file, 422 for an empty one, one protected by a password or one that
// cannot be read as its type.
nlohmann::ordered_json handle_parse(const nlohmann::json& body);

}  // namespace kestrova::sidecar
