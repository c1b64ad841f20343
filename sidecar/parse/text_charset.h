#pragma once
// Text bytes from a message turned into UTF-8 without losing a character:
// senders label their text wrongly (UTF-8 sent as us-ascii, Windows text with
// no label at all), so a label that cannot hold the bytes is not trusted.
#include <string>
#include <string_view>

namespace kestrova::sidecar {

// The bytes in their declared charset when it holds them all; otherwise (or
// with no charset) UTF-8 when they are valid UTF-8, else windows-1252.
std::string text_in_charset(std::string_view bytes, std::string_view declared_charset);

// UTF-8 bytes unchanged; anything else read as windows-1252, every byte one
// character (the five it leaves unassigned become the C1 controls of the same number).
std::string utf8_or_windows_1252(std::string_view bytes);

// UTF-16 little-endian bytes (office files' text) as UTF-8; a lone surrogate
// becomes U+FFFD, closing NULs are dropped and an odd last byte is ignored.
std::string utf16le_to_utf8(std::string_view bytes);

}  // namespace kestrova::sidecar
