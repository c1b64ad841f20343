#pragma once
// The page's files, looked up by URL path ("/index.html", "/assets/app.js").
// A lookup answers the file's bytes and type, or nothing for a path the page
// does not have; it never reads from disk.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::shell {

struct Asset {
  std::string bytes;
  std::string mime;  // the Content-Type, with its charset for text
  bool is_html;      // answered with the page's content security policy
};

using AssetLookup = std::function<std::optional<Asset>(std::string_view path)>;

// The policy the page runs under; the page reaches its own server and the
// other loopback services only.
inline constexpr std::string_view kPageContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' "
    "asset: http://asset.localhost data: blob:; media-src 'self' asset: http://asset.localhost; "
    "font-src 'self'; connect-src ipc: http://ipc.localhost asset: http://asset.localhost "
    "http://localhost:* http://127.0.0.1:*; worker-src 'self' blob:; object-src 'none'; "
    "base-uri 'none'; frame-ancestors 'none'";

// A stand-in page of one file, "/index.html", until the built page is compiled in.
std::optional<Asset> builtin_assets(std::string_view path);

}  // namespace kestrova::shell
