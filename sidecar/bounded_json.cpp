#include "sidecar/bounded_json.h"

namespace kestrova::sidecar {

namespace {

struct TooDeep {};

}  // namespace

BoundedJson parse_bounded_json(std::string_view text) {
  // The parser itself keeps its nesting on the heap; the callback stops it
  // before the value it builds grows deeper than the bound.
  // `depth` counts the containers around the event: a container opened at
  // depth n is the value's level n + 1.
  const auto stop_when_too_deep = [](int depth, nlohmann::json::parse_event_t event,
                                     const nlohmann::json&) {
    const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                       event == nlohmann::json::parse_event_t::array_start;
    if (opens && depth >= kMaxJsonDepth) throw TooDeep{};
    return true;
  };
  try {
    BoundedJson parsed{nlohmann::json::parse(text, stop_when_too_deep, /*allow_exceptions=*/false)};
    if (parsed.value.is_discarded()) parsed.fault = JsonFault::kInvalid;
    return parsed;
  } catch (const TooDeep&) {
    return {nlohmann::json(), JsonFault::kTooDeep};
  }
}

}  // namespace kestrova::sidecar
