/*
 * Turns the stored forms of an Outlook body into text. HTML bytes are decoded by the best-stated
 * code page or charset, then the first of plain, HTML and compressed RTF that reads as non-blank
 * text is taken, with RTF unpacked against a byte budget shared across the file.
 */
#include "sidecar/parse/message_body.h"

#include <algorithm>

#include "sidecar/parse/compressed_rtf.h"
#include "sidecar/parse/html_text.h"
#include "sidecar/parse/rtf_text.h"
#include "sidecar/parse/text_charset.h"
#include "utils/utf8.h"

namespace kestrova::sidecar {

std::string html_body(std::string_view bytes, uint32_t internet_code_page,
                      uint32_t strings_code_page) {
  if (internet_code_page) return text_in_code_page(bytes, internet_code_page);
  if (const std::string charset = html_declared_charset(bytes); !charset.empty())
    return text_in_charset(bytes, charset);
  return text_in_code_page(bytes, strings_code_page);
}

BodyText stored_body_text(const StoredBodies& bodies, TextBudget& unpacked) {
  if (!trim_white_space(bodies.plain).empty()) return {bodies.plain};
  if (!bodies.html.empty())
    if (std::string text = html_to_text(bodies.html); !trim_white_space(text).empty())
      return {std::move(text)};
  if (bodies.compressed_rtf.empty()) return {};
  // Many messages of one file may name the same small stream, each
  // unpacking to megabytes.
  const size_t room = std::min(kMaxRtfBytes, unpacked.left());
  const auto rtf = decompress_rtf(bodies.compressed_rtf, room);
  if (!rtf) return {};
  unpacked.count(rtf->rtf.size());
  // The file's budget is marked cut only when it, not kMaxRtfBytes, was the smaller limit; a body
  // stopped at its own bound is reported through BodyText.cut alone.
  if (rtf->cut && room < kMaxRtfBytes) unpacked.mark_cut();
  return {rtf_text(rtf->rtf), rtf->cut};
}

}  // namespace kestrova::sidecar
