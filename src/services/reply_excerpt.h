#pragma once
// Reply bodies and decoder messages quoted in error texts and diagnostic
// lines, cut to a bounded length: a sidecar reply can carry a whole
// document's text, which must not flood the log or the page.
#include <cstddef>
#include <string>
#include <string_view>

namespace kestrova::services {

inline constexpr size_t kMaxQuotedBytes = 2048;

// The text unchanged when it fits kMaxQuotedBytes; otherwise its longest
// prefix within that bound that ends on a character boundary, followed by
// "… [N more bytes]".
std::string quoted_excerpt(std::string_view text);

// The text with carriage returns and line feeds written as "\r" and "\n", so
// that it stays on one diagnostic line.
std::string on_one_line(std::string_view text);

}  // namespace kestrova::services
