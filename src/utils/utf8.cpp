/*
 * Checks, repairs, trims and cuts UTF-8 text. classify() reads a lead byte's sequence length and
 * the allowed range of the second byte. valid_prefix() then walks the continuation bytes.
 * is_valid_utf8 and utf8_sequence_at build on these two, and utf8_lossy copies each well-formed
 * sequence and replaces each maximal ill-formed subpart. Trimming instead uses ICU's decoding
 * macros and its White_Space property.
 */
#include "utils/utf8.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>

namespace kestrova {
namespace {

// ICU reports an ill-formed sequence as a negative code point, which counts here as not white
// space, so trimming stops there.
bool is_white_space(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

struct LeadByte {
  std::size_t length;               // 0: never starts a sequence
  unsigned char second_min = 0x80;  // the second byte's range excludes overlong
  unsigned char second_max = 0xBF;  // forms, surrogates and values past U+10FFFF
};

LeadByte classify(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  // Continuation bytes 0x80 to 0xC1, and 0xF5 to 0xFF, fall through to here.
  return {0};
}

// How many bytes from `start` belong to the sequence begun by its lead byte:
// all of `lead.length` when it is whole, else the maximal valid prefix.
std::size_t valid_prefix(std::string_view bytes, std::size_t start, const LeadByte& lead) {
  std::size_t n = 1;
  // The loop also stops at the end of the text: E2 followed by one valid byte at the very end
  // yields 2, which is one ill-formed part of two bytes.
  for (; n < lead.length && start + n < bytes.size(); ++n) {
    const auto b = static_cast<unsigned char>(bytes[start + n]);
    // Only the second byte has a narrower range: E0 followed by 80 breaks at n = 1, so the lead
    // byte alone is the ill-formed part.
    const unsigned char min = n == 1 ? lead.second_min : 0x80;
    const unsigned char max = n == 1 ? lead.second_max : 0xBF;
    if (b < min || b > max) break;
  }
  return n;
}

// The length of the well-formed sequence at `start`, or 0 when it is ill-formed.
std::size_t sequence_length(std::string_view bytes, std::size_t start) {
  const auto b = static_cast<unsigned char>(bytes[start]);
  if (b < 0x80) return 1;
  const LeadByte lead = classify(b);
  if (lead.length == 0 || valid_prefix(bytes, start, lead) != lead.length) return 0;
  return lead.length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = sequence_length(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

Utf8Sequence utf8_sequence_at(std::string_view bytes, std::size_t start) {
  const LeadByte lead = classify(static_cast<unsigned char>(bytes[start]));
  // A byte that starts no sequence is an ill-formed part of one byte. classify() also gives 0 for
  // a byte under 0x80, which is why the start byte must be 0x80 or more.
  const std::size_t n = lead.length == 0 ? 1 : valid_prefix(bytes, start, lead);
  return {n, n == lead.length};
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // This is only a lower bound, since each replaced byte can grow to three.
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const Utf8Sequence sequence = utf8_sequence_at(bytes, i);
    if (sequence.well_formed)
      out.append(bytes.substr(i, sequence.length));
    else
      out.append(kUtf8Replacement);
    i += sequence.length;
  }
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  int32_t begin = 0;
  // ICU's macros index with int32_t.
  const auto length = static_cast<int32_t>(text.size());
  while (begin < length) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(text.data(), next, length, c);
    if (!is_white_space(c)) break;
    begin = next;
  }
  int32_t end = length;
  while (end > begin) {
    int32_t previous = end;
    UChar32 c;
    // U8_PREV decodes the character ending just before `previous` and moves `previous` back to
    // that character's first byte.
    U8_PREV(text.data(), 0, previous, c);
    if (!is_white_space(c)) break;
    end = previous;
  }
  return text.substr(begin, end - begin);
}

std::string_view utf8_prefix(std::string_view text, std::size_t size) {
  if (size >= text.size()) return text;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  return text.substr(0, size);
}

}  // namespace kestrova
