#include "sidecar/request_error.h"

namespace kestrova::sidecar {

nlohmann::json parse_request_body(const std::string& body) {
  nlohmann::json parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    throw RequestError(400, "request body must be a JSON object");
  }
  return parsed;
}

}  // namespace kestrova::sidecar
