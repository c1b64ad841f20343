#pragma once
// Cuts a document's text into the passages that the vector index embeds,
// each with the page it stands on.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::sidecar {

// Passages are at most this many UTF-16 units long.
inline constexpr int32_t kMaxChunkUnits = 1000;

struct TextChunk {
  std::string text;  // trimmed
  int64_t page = 0;  // from 1; 0 when the text has no page offsets
};

// The passages of `text` in order. `page_offsets` are the UTF-16 offsets at
// which each page starts, ascending (any text before the first belongs to
// page 1; offsets past the end are read as the end). A passage never spans
// two pages; it ends at the last paragraph, line, sentence or word break
// that keeps it within kMaxChunkUnits, and at kMaxChunkUnits when there is
// none. Passages of white space only are left out.
std::vector<TextChunk> chunk_text(std::string_view text, const std::vector<int64_t>& page_offsets);

}  // namespace kestrova::sidecar
