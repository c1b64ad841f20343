#pragma once
// The page a phone gets from the upload link: two buttons (camera, files)
// that post each chosen file in turn to the page's own path, and one status
// line written as text, never as markup.
#include <string_view>

namespace kestrova::services {

inline constexpr std::string_view kLanUploadPageType = "text/html; charset=utf-8";

// The page allows nothing but its own inline style and script and requests
// to its own origin.
inline constexpr std::string_view kLanUploadPagePolicy =
    "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

std::string_view lan_upload_page();

}  // namespace kestrova::services
