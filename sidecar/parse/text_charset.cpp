#include "sidecar/parse/text_charset.h"

#include <glib.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>
#include <optional>
#include <string>

#include "utils/utf8.h"

namespace kestrova::sidecar {

namespace {

// 0x80 to 0x9F; the rest of the upper half is Latin-1.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void append_utf8(std::string& out, char32_t c) {
  char buffer[6];
  out.append(buffer, static_cast<size_t>(g_unichar_to_utf8(static_cast<gunichar>(c), buffer)));
}

bool is_ascii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Every byte converted, or nothing.
std::optional<std::string> converted(std::string_view bytes, std::string_view charset) {
  const std::string from(charset);
  gsize read = 0, written = 0;
  GError* error = nullptr;
  std::unique_ptr<gchar, decltype(&g_free)> text(
      g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", from.c_str(), &read,
                &written, &error),
      g_free);
  g_clear_error(&error);
  if (!text || read != bytes.size()) return std::nullopt;
  return std::string(text.get(), written);
}

// Code pages whose 8-bit strings are those of another (the mail encodings of
// a language are kept in its Windows code page), and those ICU knows by
// another name than "windows-<number>".
struct CodePageName {
  uint32_t code_page;
  const char* converter;
};
constexpr std::array<CodePageName, 9> kCodePageNames = {{{50220, "windows-932"},
                                                         {50221, "windows-932"},
                                                         {50222, "windows-932"},
                                                         {50225, "windows-949"},
                                                         {52936, "windows-936"},
                                                         {51932, "EUC-JP"},
                                                         {51936, "windows-936"},
                                                         {28591, "ISO-8859-1"},
                                                         {65001, "UTF-8"}}};

// The mail encodings that switch character sets by escapes. Their 8-bit
// strings are kept in the Windows code page above; text kept as it was sent
// (an HTML body) stays in 7 bits and its escapes.
constexpr std::array<CodePageName, 4> kSevenBitNames = {{{50220, "ISO-2022-JP"},
                                                         {50221, "ISO-2022-JP"},
                                                         {50222, "ISO-2022-JP"},
                                                         {50225, "ISO-2022-KR"}}};

struct ConverterClose {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterClose>;

// The charset `label` names, by any of the names ICU knows it by (Outlook's
// "ks_c_5601-1987" for Korean, which iconv does not know); null for none.
Converter charset_converter(std::string_view label) {
  // ICU opens its default converter for an empty name.
  if (label.empty()) return nullptr;
  const std::string name(label);
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(name.c_str(), &status));
  return U_SUCCESS(status) ? std::move(converter) : nullptr;
}

Converter code_page_converter(uint32_t code_page) {
  std::string name = "windows-" + std::to_string(code_page);
  for (const auto& known : kCodePageNames)
    if (known.code_page == code_page) name = known.converter;
  return charset_converter(name);
}

// With `strict`, nothing unless every byte is text of the code page.
std::optional<std::string> decoded(UConverter* converter, std::string_view bytes, bool strict) {
  UErrorCode status = U_ZERO_ERROR;
  if (strict)
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  else
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                        &status);
  ucnv_resetToUnicode(converter);
  std::u16string units(2 * bytes.size() + 1, u'\0');
  const int32_t length = ucnv_toUChars(converter, units.data(), static_cast<int32_t>(units.size()),
                                       bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out;
  icu::UnicodeString(false, units.data(), length).toUTF8String(out);
  return out;
}

// Whether every ASCII byte reads as itself, so that text of ASCII alone
// stands as it is: not so in a charset that switches sets by escapes
// (ISO-2022-JP), nor in UTF-7, UTF-16 or EBCDIC.
bool reads_ascii_as_itself(UConverter* converter) {
  std::string ascii(0x80, '\0');
  std::iota(ascii.begin(), ascii.end(), '\0');
  return decoded(converter, ascii, true) == ascii;
}

// The bytes in the charset of `converter` when it holds them all. ASCII alone
// is always the charset's own (a 7-bit one's escapes it does not know are
// replaced, the rest kept); otherwise a label that cannot hold the bytes is
// not trusted.
std::string text_by_converter(UConverter* converter, std::string_view bytes) {
  const bool ascii = is_ascii(bytes);
  if (ascii && reads_ascii_as_itself(converter)) return std::string(bytes);
  if (auto text = decoded(converter, bytes, true)) return *text;
  if (ascii) return decoded(converter, bytes, false).value_or(std::string(bytes));
  return utf8_or_windows_1252(bytes);
}

}  // namespace

std::string text_in_code_page(std::string_view bytes, uint32_t code_page) {
  if (code_page == 0 || code_page == 1252) return utf8_or_windows_1252(bytes);
  if (is_ascii(bytes)) {
    for (const auto& seven_bit : kSevenBitNames)
      if (seven_bit.code_page == code_page) return text_in_charset(bytes, seven_bit.converter);
    return std::string(bytes);
  }
  const Converter converter = code_page_converter(code_page);
  if (!converter) return utf8_or_windows_1252(bytes);
  if (auto text = decoded(converter.get(), bytes, true)) return *text;
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return decoded(converter.get(), bytes, false).value_or(utf8_or_windows_1252(bytes));
}

std::string utf8_or_windows_1252(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80)
      out += c;
    else
      append_utf8(out, byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte);
  }
  return out;
}

std::string text_in_charset(std::string_view bytes, std::string_view declared_charset) {
  if (const Converter converter = charset_converter(declared_charset))
    return text_by_converter(converter.get(), bytes);
  // A label only iconv knows.
  if (!declared_charset.empty() && !is_ascii(bytes))
    if (auto text = converted(bytes, declared_charset); text && is_valid_utf8(*text)) return *text;
  return utf8_or_windows_1252(bytes);
}

std::string utf16le_to_utf8(std::string_view bytes) {
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   static_cast<unsigned char>(bytes[i + 1]) << 8);
  while (!units.empty() && units.back() == u'\0') units.pop_back();
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    else if (c >= 0xD800 && c <= 0xDFFF)
      c = 0xFFFD;
    append_utf8(out, c);
  }
  return out;
}

}  // namespace kestrova::sidecar
