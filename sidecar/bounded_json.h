#pragma once
// JSON the sidecar did not write (requests, the model server's replies) read
// with a bound on nesting: a value a thousand levels deep is no real request,
// and copying or printing it would recurse that deep.
#include <nlohmann/json.hpp>
#include <string_view>

#include "utils/outside_json.h"

namespace kestrova::sidecar {

using kestrova::kMaxJsonDepth;

enum class JsonFault { kNone, kInvalid, kTooDeep };

struct BoundedJson {
  nlohmann::json value;  // discarded unless `fault` is kNone
  JsonFault fault = JsonFault::kNone;
};

BoundedJson parse_bounded_json(std::string_view text);

}  // namespace kestrova::sidecar
