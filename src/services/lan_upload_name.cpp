#include "services/lan_upload_name.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <chrono>
#include <optional>

#include "utils/paths.h"
#include "utils/utf8.h"

namespace kestrova::services {
namespace {

// Letters and digits as Unicode counts them: the Alphabetic property or a
// number category (Nd, Nl, No). Combining accents are neither.
bool is_letter_or_digit(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_kept(UChar32 c) { return c == '-' || c == '.' || c == '_' || is_letter_or_digit(c); }

}  // namespace

std::string upload_file_name(std::string_view part_filename) {
  const std::string text = utf8_lossy(last_named_component(part_filename).value_or(part_filename));
  std::string name;
  name.reserve(text.size());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(text.data(), i, length, c);
    if (is_kept(c)) {
      name.append(text, static_cast<size_t>(start), static_cast<size_t>(i - start));
    } else {
      name += '_';
    }
  }
  return name;
}

std::string photo_file_name(Clock::time_point now) {
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  return "photo_" + std::to_string(millis) + ".jpg";
}

}  // namespace kestrova::services
