#pragma once
// Who may talk to the browser bridge: callers that name the bridge by its own
// loopback address (Host, Origin) and carry the per-launch token as
// "Authorization: Bearer <token>".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::shell {

// KESTROVA_BRIDGE_TOKEN when set and not empty, else 32 bytes of the OS random
// source in lower-case hex. Fails like `check_bridge_token` on a bad variable.
std::string default_bridge_token();

// Fails with std::invalid_argument unless `token` is non-empty and made only of
// characters that a URL query and a header carry unchanged (A-Z a-z 0-9 - . _ ~).
void check_bridge_token(std::string_view token);

// Whether the texts are equal, in a time that does not depend on where they differ.
bool same_token(std::string_view a, std::string_view b);

// The token of an Authorization header "Bearer <token>" (scheme in any case).
std::optional<std::string_view> bearer_token(std::string_view authorization);

// A Host header naming the bridge: "127.0.0.1:<port>" or "localhost:<port>".
bool is_own_host(std::string_view host, uint16_t port);
// An Origin header naming the bridge's own page: "http://" and an own host.
bool is_own_origin(std::string_view origin, uint16_t port);

}  // namespace kestrova::shell
