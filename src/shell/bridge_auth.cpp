/*
 * Makes and checks the per-launch bridge token and judges the Host, Origin and Authorization
 * headers of a bridge request. The token comes from the environment when that is set; otherwise it
 * comes from getentropy as lower-case hex. A token from the environment must pass the same
 * character check as any other. bearer_token only cuts the token out of the header, and same_token
 * then compares it with the launch token in constant time once the lengths match.
 */
#include "shell/bridge_auth.h"

#include <openssl/crypto.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "utils/ascii_case.h"
#include "utils/hex.h"

namespace kestrova::shell {

namespace {

constexpr size_t kRandomTokenBytes = 32;

bool is_token_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

std::string random_token() {
  std::array<unsigned char, kRandomTokenBytes> bytes{};
  if (getentropy(bytes.data(), bytes.size()) != 0)
    throw std::system_error(errno, std::generic_category(), "getentropy");
  // The 32 bytes become 64 hex characters, all accepted by is_token_char, so a generated token
  // never needs check_bridge_token.
  return to_lower_hex(bytes);
}

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string default_bridge_token() {
  const char* from_env = std::getenv("KESTROVA_BRIDGE_TOKEN");
  // An empty variable counts as unset, so KESTROVA_BRIDGE_TOKEN= gets a random token instead of
  // failing the empty check.
  if (!from_env || !*from_env) return random_token();
  check_bridge_token(from_env);
  return from_env;
}

void check_bridge_token(std::string_view token) {
  if (token.empty()) throw std::invalid_argument("the bridge token is empty");
  for (char c : token) {
    if (!is_token_char(c))
      throw std::invalid_argument(
          "the bridge token may hold only letters, digits, '-', '.', '_' and '~'");
  }
}

bool same_token(std::string_view a, std::string_view b) {
  // The length is not secret (every launch uses the same form); the bytes are.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::optional<std::string_view> bearer_token(std::string_view authorization) {
  constexpr std::string_view kScheme = "bearer ";
  // The "<=" also rejects "Bearer " with nothing after it; a header of only spaces after the
  // scheme still yields an empty view, not nullopt.
  if (authorization.size() <= kScheme.size() ||
      !ascii_iequals(authorization.substr(0, kScheme.size()), kScheme))
    return std::nullopt;
  return trim_spaces(authorization.substr(kScheme.size()));
}

bool is_own_host(std::string_view host, uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  // The comparison is exact: the port must be written and must match, so "localhost" alone or
  // another loopback form is refused, and host names are compared case-sensitively.
  return host == "127.0.0.1" + suffix || host == "localhost" + suffix;
}

bool is_own_origin(std::string_view origin, uint16_t port) {
  constexpr std::string_view kScheme = "http://";
  return origin.starts_with(kScheme) && is_own_host(origin.substr(kScheme.size()), port);
}

}  // namespace kestrova::shell
