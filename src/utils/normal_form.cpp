#include "utils/normal_form.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace kestrova {
namespace {

// JavaScript's `\s`: its own white space, line ends and every space separator.
bool is_script_space(UChar32 c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0xFEFF:
    case 0x2028:
    case 0x2029:
      return true;
    default:
      return u_charType(c) == U_SPACE_SEPARATOR;
  }
}

bool is_ignored(UChar32 c) {
  static constexpr std::u32string_view kPunctuation = U"-_.,/()（）【】[]";
  return is_script_space(c) || kPunctuation.find(static_cast<char32_t>(c)) != kPunctuation.npos;
}

}  // namespace

std::string normal_form(std::string_view text) {
  // The whole text is lowered before anything goes, as the page does: a
  // final sigma is told by what follows it, spaces included.
  icu::UnicodeString lowered =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
          .toLower(icu::Locale::getRoot());
  icu::UnicodeString kept;
  for (int32_t i = 0; i < lowered.length(); i = lowered.moveIndex32(i, 1)) {
    const UChar32 c = lowered.char32At(i);
    if (!is_ignored(c)) kept.append(c);
  }
  std::string out;
  return kept.toUTF8String(out);
}

}  // namespace kestrova
