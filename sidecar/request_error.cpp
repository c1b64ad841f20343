/*
 * Parses a request body under a nesting bound and turns every failure into a 400 naming the cause.
 */
#include "sidecar/request_error.h"

#include "sidecar/bounded_json.h"

namespace kestrova::sidecar {

nlohmann::json parse_request_body(const std::string& body) {
  BoundedJson parsed = parse_bounded_json(body);
  // Too deep nesting gets its own message; other parse faults and valid JSON that is not an object
  // (array, number) share one.
  if (parsed.fault == JsonFault::kTooDeep)
    throw RequestError(
        400, "request body is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  if (parsed.fault != JsonFault::kNone || !parsed.value.is_object())
    throw RequestError(400, "request body must be a JSON object");
  return std::move(parsed.value);
}

}  // namespace kestrova::sidecar
