#include "sidecar/health.h"

#include "sidecar/ocr/recognizer_pool.h"

namespace kestrova::sidecar {

nlohmann::ordered_json handle_health() {
  return {{"status", "ok"}, {"ocr_ready", ocr_languages_ready()}};
}

}  // namespace kestrova::sidecar
