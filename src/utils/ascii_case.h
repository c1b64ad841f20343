#pragma once
// Letter case and character classes of ASCII alone, the same under every
// locale. Keys, file extensions, tags, method and header names are compared
// as the program wrote them; <cctype> answers by the process's locale, which
// the window takes from the desktop, and under Turkish it lower-cases "I" to
// itself. Text that people read and sort is not for these.
#include <string>
#include <string_view>

namespace kestrova {

constexpr bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_ascii_alpha(char c) { return is_ascii_upper(c) || is_ascii_lower(c); }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
constexpr bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Every other byte, those of UTF-8 sequences included, stays as it is.
constexpr char ascii_lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c + 32) : c; }
constexpr char ascii_upper(char c) { return is_ascii_lower(c) ? static_cast<char>(c - 32) : c; }
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);

// True when the two differ at most in the case of ASCII letters.
bool ascii_iequals(std::string_view a, std::string_view b);

}  // namespace kestrova
