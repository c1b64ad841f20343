/*
 * Base64 through OpenSSL's block functions, with a strict check of its own before decoding.
 */
#include "utils/base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace kestrova {

namespace {

bool is_alphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

size_t padding_of(std::string_view text) {
  if (text.ends_with("==")) return 2;
  return text.ends_with('=') ? 1 : 0;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  // Four characters per started group of three bytes, plus one for the terminator EVP_EncodeBlock
  // writes; 5 bytes reserve 9, then resize drops the terminator.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  const size_t padding = padding_of(text);
  // Padding is left out of the alphabet check, so "=" anywhere else fails.
  if (!std::all_of(text.begin(), text.end() - padding, is_alphabet)) return std::nullopt;
  // OpenSSL skips surrounding blanks and decodes padding as zero bytes; both are ruled out above.
  std::string out(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as output bytes: "QQ==" gives 3, minus 2 leaves 1.
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

}  // namespace kestrova
