#pragma once
// A PDF page's text layer as a reader reads it, and whether it reads at all.
#include <string>
#include <string_view>

namespace poppler {
class page;
}

namespace kestrova::sidecar {

// The page's text in reading order (poppler's layout), with the hyphens the
// layout drops at lines' ends put back where they belong to what they join;
// valid UTF-8 without surrounding white space.
std::string text_layer(const poppler::page& page);

// Whether `text` is something to read: most of its visible characters are
// characters, not the replacement or private-use code points a font without
// a character map leaves. An empty text does not read.
bool layer_reads(std::string_view text);

// How many characters (code points) `utf8` holds.
size_t character_count(std::string_view utf8);

}  // namespace kestrova::sidecar
