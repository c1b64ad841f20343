/*
 * Reads the per-launch token from the environment and checks an Authorization header's bearer
 * token against it, refusing every caller when the token is empty.
 */
#include "sidecar/auth.h"

#include <cstdlib>

#include "shell/bridge_auth.h"

namespace kestrova::sidecar {

std::optional<std::string> token_from_environment() {
  const char* token = std::getenv(kTokenVariable);
  if (!token || !*token) return std::nullopt;
  return std::string(token);
}

bool authorizes(std::string_view authorization, std::string_view token) {
  if (token.empty()) return false;
  const auto bearer = shell::bearer_token(authorization);
  return bearer && shell::same_token(*bearer, token);
}

}  // namespace kestrova::sidecar
