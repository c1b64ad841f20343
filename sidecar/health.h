#pragma once
// GET /health: {"status": "ok", "ocr_ready": <tesseract loads every language>,
// "cjk_pdf_ready": <poppler has the CMaps that PDFs in Chinese, Japanese and
// Korean need when their fonts are not embedded (pdf_cjk_data.h)>}.
#include <nlohmann/json.hpp>

namespace kestrova::sidecar {

nlohmann::ordered_json handle_health();

}  // namespace kestrova::sidecar
