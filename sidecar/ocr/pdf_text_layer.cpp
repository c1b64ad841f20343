#include "sidecar/ocr/pdf_text_layer.h"

#include <poppler-page.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "sidecar/extract/line_end_hyphens.h"
#include "sidecar/extract/pattern.h"
#include "utils/utf8.h"

namespace kestrova::sidecar {

namespace {

// A layer reads when no more than this share of its visible characters are
// replacement, private-use or control code points.
constexpr double kMaxUnreadableShare = 0.1;

std::string utf8_of(const poppler::ustring& text) {
  const poppler::byte_array bytes = text.to_utf8();
  return std::string(bytes.data(), bytes.size());
}

// Where `words[i]`, the last word of a line, ends in a hyphen that the layout
// dropped to join it to `words[i + 1]` at `at`: the two words as a reader
// reads them ("employ-" and "ment" as "employment", "Michigan-" and
// "Claremont" as "Michigan-Claremont", "FA-" and "2024" as "FA-2024").
// Nothing when the layout shows something else there.
std::optional<std::string> rejoined(std::string_view layout, size_t at,
                                    const std::vector<std::string>& words, size_t i) {
  const std::string& word = words[i];
  if (!word.ends_with('-') || i + 1 >= words.size()) return std::nullopt;
  const std::string& next = words[i + 1];
  const std::string unsplit = word.substr(0, word.size() - 1) + next;
  if (layout.substr(at, unsplit.size()) != unsplit) return std::nullopt;
  // The key fields' own rule for a line's end tells a split word from a hyphen
  // that belongs to what it joins.
  const bool split_word =
      to_utf8(with_line_end_hyphens_joined(to_utf16(word + "\n" + next))) == unsplit;
  return split_word ? unsplit : word + next;
}

// `layout` with the hyphens it dropped at lines' ends put back where a reader
// keeps them. The reading order joins a line ending in a hyphen to the next
// one without it, right for a split word and wrong for a compound or a name;
// the page's words, in the same order, still hold each hyphen. Where words
// and layout disagree the layout is kept as it is.
std::string with_dropped_hyphens_restored(const std::string& layout,
                                          const std::vector<std::string>& words) {
  std::string restored;
  size_t copied = 0, at = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    at = std::min(layout.find_first_not_of(" \t\r\n\f", at), layout.size());
    const std::string& word = words[i];
    if (layout.compare(at, word.size(), word) == 0) {
      at += word.size();
      continue;
    }
    const auto pair = rejoined(layout, at, words, i);
    if (!pair) return layout;
    restored.append(layout, copied, at - copied).append(*pair);
    at += word.size() - 1 + words[++i].size();
    copied = at;
  }
  return restored.append(layout, copied);
}

}  // namespace

std::string text_layer(const poppler::page& page) {
  const std::string layout =
      utf8_of(page.text(poppler::rectf(), poppler::page::non_raw_non_physical_layout));
  std::vector<std::string> words;
  for (const poppler::text_box& box : page.text_list()) words.push_back(utf8_of(box.text()));
  const std::string text = with_dropped_hyphens_restored(layout, words);
  return std::string(trim_white_space(utf8_lossy(text)));
}

bool layer_reads(std::string_view text) {
  size_t visible = 0, unreadable = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t at = 0; at < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c >= 0 && u_isUWhiteSpace(c)) continue;
    ++visible;
    if (c < 0 || c == 0xFFFD) {
      ++unreadable;
      continue;
    }
    const auto type = static_cast<UCharCategory>(u_charType(c));
    if (type == U_PRIVATE_USE_CHAR || type == U_CONTROL_CHAR || type == U_UNASSIGNED) ++unreadable;
  }
  return visible > 0 &&
         static_cast<double>(unreadable) <= kMaxUnreadableShare * static_cast<double>(visible);
}

size_t character_count(std::string_view utf8) {
  size_t count = 0;
  for (const char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace kestrova::sidecar
