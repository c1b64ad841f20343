/*
 * Splits UTF-8 text into trimmed passages of at most kMaxChunkUnits UTF-16 units, working in ICU's
 * UTF-16 so that lengths and page offsets count the same units. chunk_text first cuts the text
 * into page segments, then walks each segment, asking cut_point where each passage ends by ranking
 * the characters before candidate cuts, and trims white space before converting back to UTF-8.
 */
#include "sidecar/vector/text_chunks.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace kestrova::sidecar {

namespace {

struct Segment {
  int32_t start;
  int32_t end;
  int64_t page;
};

// Without offsets the whole text is one segment on page 0. Otherwise segment i runs to offset i+1
// and is page i+1, the first starting at 0; e.g. length 500 with offsets [10, 300, 900] gives
// [0,300) page 1, [300,500) page 2 and [500,500) page 3, which yields no passage.
std::vector<Segment> page_segments(int32_t length, const std::vector<int64_t>& page_offsets) {
  if (page_offsets.empty()) return {{0, length, 0}};
  std::vector<Segment> segments;
  for (size_t i = 0; i < page_offsets.size(); ++i) {
    const auto start =
        i == 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(page_offsets[i], length));
    const auto end = i + 1 < page_offsets.size()
                         ? static_cast<int32_t>(std::min<int64_t>(page_offsets[i + 1], length))
                         : length;
    segments.push_back({start, end, static_cast<int64_t>(i) + 1});
  }
  return segments;
}

bool ends_sentence(UChar c) {
  return c == u'.' || c == u'!' || c == u'?' || c == u';' || c == u'。' || c == u'！' ||
         c == u'？' || c == u'；';
}

// How good a cut just before `at` is: a paragraph break beats a line break,
// which beats a sentence end, which beats a space.
int break_rank(const icu::UnicodeString& text, int32_t at) {
  const UChar before = text[at - 1];
  // Two newlines in a row rank 4 as a paragraph break; at >= 2 keeps the lookback inside the text.
  if (before == u'\n') return at >= 2 && text[at - 2] == u'\n' ? 4 : 3;
  if (ends_sentence(before)) return 2;
  if (u_isUWhiteSpace(before)) return 1;
  return 0;
}

// Where the passage that starts at `start` ends, within `end`.
int32_t cut_point(const icu::UnicodeString& text, int32_t start, int32_t end) {
  if (end - start <= kMaxChunkUnits) return end;
  const int32_t limit = start + kMaxChunkUnits;
  int32_t best = limit;
  int best_rank = 0;
  // Scans down from start+1000 to just above start+500, taking a position only when its rank is
  // strictly higher, so the latest break of the best rank wins; e.g. a paragraph break at +600
  // beats a space at +990, and with no break at all the cut stays at the limit.
  for (int32_t at = limit; at > start + kMaxChunkUnits / 2; --at) {
    const int rank = break_rank(text, at);
    if (rank > best_rank) {
      best = at;
      best_rank = rank;
    }
  }
  // Never split a surrogate pair.
  if (best_rank == 0 && U16_IS_TRAIL(text[best]) && U16_IS_LEAD(text[best - 1])) --best;
  return best;
}

std::string trimmed_utf8(const icu::UnicodeString& text, int32_t start, int32_t end) {
  while (start < end && u_isUWhiteSpace(text[start])) ++start;
  while (end > start && u_isUWhiteSpace(text[end - 1])) --end;
  std::string out;
  text.tempSubStringBetween(start, end).toUTF8String(out);
  return out;
}

}  // namespace

std::vector<TextChunk> chunk_text(std::string_view text, const std::vector<int64_t>& page_offsets) {
  const icu::UnicodeString units = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::vector<TextChunk> chunks;
  for (const auto& segment : page_segments(units.length(), page_offsets)) {
    for (int32_t start = segment.start; start < segment.end;) {
      const int32_t end = cut_point(units, start, segment.end);
      std::string passage = trimmed_utf8(units, start, end);
      // Trimming can empty a passage of white space only; such passages are dropped here.
      if (!passage.empty()) chunks.push_back({std::move(passage), segment.page});
      // The next passage starts exactly at the cut, so the break character ends the earlier
      // passage, where trimming removes it if it is white space.
      start = end;
    }
  }
  return chunks;
}

}  // namespace kestrova::sidecar
