#pragma once
// HTML reduced to the text a reader sees: no scripts, styles or head; blocks
// and line breaks start new lines (at most one blank line between them), table
// cells are apart by tabs, runs of white space read as one space.
#include <string>
#include <string_view>

namespace kestrova::sidecar {

// Never fails: markup libxml2 cannot make sense of gives what text it can.
std::string html_to_text(std::string_view html);

// The charset a page's bytes declare for themselves (a meta tag's "charset=")
// within their first 1024 bytes, where browsers look for it; empty when none.
std::string html_declared_charset(std::string_view html);

}  // namespace kestrova::sidecar
