/*
 * Turns a part's file name into the name an upload is imported under: sanitized() takes the last
 * named component, decodes it leniently as UTF-8 and replaces each code point that is not kept
 * with one underscore. upload_file_name() then falls back to a timestamped name when nothing
 * usable is left, and otherwise shortened() trims the result to kMaxUploadNameBytes.
 */
#include "services/lan_upload_name.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <chrono>
#include <cstdint>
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

int64_t milliseconds_since_epoch(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

constexpr std::size_t kMaxKeptExtensionBytes = 16;

// Keeps the extension (which gives the document its type) when it is short.
std::string shortened(const std::string& name) {
  if (name.size() <= kMaxUploadNameBytes) return name;
  const auto dot = name.rfind('.');
  // Example: a 200-byte name ending in ".pdf" has its dot at byte 196, 4 bytes from the end, so
  // ".pdf" is kept and the stem is cut to at most 176 bytes on a character boundary; a dot at 0
  // marks a name like ".profile", not an extension.
  const bool short_extension =
      dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxKeptExtensionBytes;
  const std::string_view extension =
      short_extension ? std::string_view(name).substr(dot) : std::string_view();
  const std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size());
  return std::string(utf8_prefix(stem, kMaxUploadNameBytes - extension.size())) +
         std::string(extension);
}

std::string sanitized(std::string_view part_filename) {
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
      // A code point of several bytes still becomes a single underscore here.
      name += '_';
    }
  }
  return name;
}

}  // namespace

std::string upload_file_name(std::string_view part_filename, Clock::time_point now) {
  const std::string name = sanitized(part_filename);
  // "." and ".." survive sanitizing because dots are kept, so they are caught here.
  if (name.empty() || name == "." || name == "..")
    return "upload_" + std::to_string(milliseconds_since_epoch(now));
  return shortened(name);
}

std::string photo_file_name(Clock::time_point now) {
  return "photo_" + std::to_string(milliseconds_since_epoch(now)) + ".jpg";
}

}  // namespace kestrova::services
