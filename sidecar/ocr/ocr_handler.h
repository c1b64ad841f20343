#pragma once
// POST /ocr: {file_path, job_id} to the text of the file as an OcrResult.
// While it runs, the page being read is on the progress board under job_id.
#include <nlohmann/json.hpp>

#include "sidecar/progress.h"

namespace kestrova::sidecar {

// RequestError 400 for a bad body, 404 for a missing file, 422 for an
// unreadable one, one without pages, or one of which no page was read when
// the OCR work limit passed since the request came (pages read by then are
// the answer); 503 when recognition is not available, or no recogniser comes
// free within that limit.
nlohmann::ordered_json handle_ocr(const nlohmann::json& body, ProgressBoard& progress);

}  // namespace kestrova::sidecar
