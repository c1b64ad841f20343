#pragma once
// Text bytes from a message turned into UTF-8 without losing a character:
// senders label their text wrongly (UTF-8 sent as us-ascii, Windows text with
// no label at all), so a label that cannot hold the bytes is not trusted.
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova::sidecar {

// The bytes in their declared charset (known by any of its names) when it
// holds them all; otherwise (or with no charset) UTF-8 when they are valid
// UTF-8, else windows-1252. Bytes of ASCII alone are always read in the
// declared charset: a 7-bit one (ISO-2022-JP) writes its letters with them.
std::string text_in_charset(std::string_view bytes, std::string_view declared_charset);

// UTF-8 bytes unchanged; anything else read as windows-1252, every byte one
// character (the five it leaves unassigned become the C1 controls of the same number).
std::string utf8_or_windows_1252(std::string_view bytes);

// 8-bit text of a Windows code page, numbered as Windows and Outlook number
// them (932 Japanese, 936 Chinese, 949 Korean, 1251 Cyrillic, 1253 Greek;
// 50220 and its kin, whose 8-bit form is 932). Bytes valid in the code page
// are read in it; else valid UTF-8 stays; else each byte the code page cannot
// read becomes U+FFFD. Bytes of ASCII alone in 50220 and its kin are read in
// their 7-bit form (ISO-2022-JP). Code page 0, 1252 or one unknown:
// utf8_or_windows_1252.
std::string text_in_code_page(std::string_view bytes, uint32_t code_page);

// UTF-16 little-endian bytes (office files' text) as UTF-8; a lone surrogate
// becomes U+FFFD, closing NULs are dropped and an odd last byte is ignored.
std::string utf16le_to_utf8(std::string_view bytes);

}  // namespace kestrova::sidecar
