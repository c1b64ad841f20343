#pragma once
// GET /health: {"status": "ok", "ocr_ready": <tesseract loads every language>}.
#include <nlohmann/json.hpp>

namespace kestrova::sidecar {

nlohmann::ordered_json handle_health();

}  // namespace kestrova::sidecar
