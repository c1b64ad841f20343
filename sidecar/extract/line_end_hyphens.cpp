#include "sidecar/extract/line_end_hyphens.h"

#include <unicode/uchar.h>

namespace kestrova::sidecar {

namespace {

constexpr UChar32 kSoftHyphen = 0x00AD;

bool is_hyphen(UChar32 c) { return c == u'-' || c == 0x2010 || c == kSoftHyphen; }
bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

// Past the blanks, one line break and the blanks that follow it from `at`; -1
// when no line break comes before other text.
int32_t next_line_text(const icu::UnicodeString& text, int32_t at) {
  while (at < text.length() && is_blank(text[at])) ++at;
  if (at >= text.length()) return -1;
  if (text[at] == u'\r' && at + 1 < text.length() && text[at + 1] == u'\n') {
    at += 2;
  } else if (text[at] == u'\n' || text[at] == u'\r' || text[at] == 0x2028) {
    ++at;
  } else {
    return -1;
  }
  while (at < text.length() && is_blank(text[at])) ++at;
  return at;
}

bool is_code_mark(UChar32 c) { return c == u'@' || c == u'/' || u_isdigit(c); }

// Whether the run without white space that holds [from, to) carries an '@', a
// '/' or a digit: an e-mail address, a link or a code, whose hyphens belong to
// it, since nobody splits those at a syllable.
bool in_code(const icu::UnicodeString& text, int32_t from, int32_t to) {
  for (int32_t i = from; i > 0 && !u_isUWhiteSpace(text.char32At(i - 1));) {
    i = text.moveIndex32(i, -1);
    if (is_code_mark(text.char32At(i))) return true;
  }
  for (int32_t i = to; i < text.length() && !u_isUWhiteSpace(text.char32At(i));
       i = text.moveIndex32(i, 1)) {
    if (is_code_mark(text.char32At(i))) return true;
  }
  return false;
}

}  // namespace

icu::UnicodeString with_line_end_hyphens_joined(const icu::UnicodeString& text) {
  icu::UnicodeString joined;
  UChar32 previous = 0;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    const int32_t after = i + U16_LENGTH(c);
    if (is_hyphen(c) && u_isalpha(previous)) {
      const int32_t next = next_line_text(text, after);
      const UChar32 first = next >= 0 && next < text.length() ? text.char32At(next) : 0;
      if (u_isalpha(first)) {
        if (c != kSoftHyphen && (!u_islower(first) || in_code(text, i, next))) joined.append(u'-');
        previous = c;
        i = next;
        continue;
      }
    }
    if (c != kSoftHyphen) joined.append(c);
    previous = c;
    i = after;
  }
  return joined;
}

}  // namespace kestrova::sidecar
