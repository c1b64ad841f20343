#pragma once
// Who may use the sidecar: callers that carry the per-launch token the
// program hands it in KESTROVA_SIDECAR_TOKEN, as "Authorization: Bearer <token>".
// The sidecar reads any file it is named, so nobody else may ask it to.
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::sidecar {

inline constexpr const char* kTokenVariable = "KESTROVA_SIDECAR_TOKEN";

// The token from the environment; nothing when it is unset or empty.
std::optional<std::string> token_from_environment();

// Whether an Authorization header value carries `token` (compared in constant
// time). An empty token admits nobody.
bool authorizes(std::string_view authorization, std::string_view token);

}  // namespace kestrova::sidecar
