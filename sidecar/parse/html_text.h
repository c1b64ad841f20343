#pragma once
// HTML reduced to the text a reader sees: no scripts, styles or head; blocks
// and line breaks start new lines (at most one blank line between them), table
// cells are apart by tabs, runs of white space read as one space.
#include <string>
#include <string_view>

namespace kestrova::sidecar {

// Never fails: markup libxml2 cannot make sense of gives what text it can.
std::string html_to_text(std::string_view html);

}  // namespace kestrova::sidecar
