#include "sidecar/bounded_json.h"

#include "utils/outside_json.h"

namespace kestrova::sidecar {

BoundedJson parse_bounded_json(std::string_view text) {
  // The core's reader of outside JSON: linear in the text, and it leaves out
  // what nests past the bound instead of building it.
  // A text that nests too deep before it goes wrong is refused for its depth.
  JsonFaults faults;
  nlohmann::json value;
  JsonFault fault = JsonFault::kNone;
  try {
    value = read_json_noting_faults(text, faults);
  } catch (const JsonReadError&) {
    fault = JsonFault::kInvalid;
  }
  if (faults.too_deep_at) fault = JsonFault::kTooDeep;
  if (fault != JsonFault::kNone) return {nlohmann::json(), fault};
  return {std::move(value), JsonFault::kNone};
}

}  // namespace kestrova::sidecar
