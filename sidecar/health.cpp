/*
 * Builds the health reply from the OCR readiness check and the CJK CMap check.
 */
#include "sidecar/health.h"

#include "sidecar/ocr/recognizer_pool.h"
#include "sidecar/pdf_cjk_data.h"

namespace kestrova::sidecar {

nlohmann::ordered_json handle_health() {
  return {{"status", "ok"},
          {"ocr_ready", ocr_languages_ready()},
          {"cjk_pdf_ready", missing_cjk_cmaps(kPopplerDataDir).empty()}};
}

}  // namespace kestrova::sidecar
