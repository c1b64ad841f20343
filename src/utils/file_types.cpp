/*
 * Maps a file name to a stored-file kind and to a MIME type by looking its lower-cased extension
 * up in two fixed tables; both answers go through one key function and one linear search.
 */
#include "utils/file_types.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kestrova {
namespace {

std::string extension_key(std::string_view filename) {
  const auto dot = filename.rfind('.');
  // "Scan.Final.PDF" gives "pdf", "README" gives "readme", and a name ending in "." gives an empty
  // key, which matches no entry.
  std::string key(dot == std::string_view::npos ? filename : filename.substr(dot + 1));
  // Every key of the tables is ASCII, so folding only A-Z loses no match.
  std::transform(key.begin(), key.end(), key.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return key;
}

using Entry = std::pair<std::string_view, std::string_view>;

constexpr std::array<Entry, 14> kFileTypes{{
    {"pdf", "pdf"},
    {"png", "image"},
    {"jpg", "image"},
    {"jpeg", "image"},
    {"gif", "image"},
    {"bmp", "image"},
    {"webp", "image"},
    {"tiff", "image"},
    {"tif", "image"},
    {"docx", "docx"},
    {"xlsx", "xlsx"},
    {"xls", "xlsx"},
    {"eml", "eml"},
    {"msg", "msg"},
}};

// Narrower than kFileTypes: gif, bmp, webp, tiff, tif and xls have a kind but no MIME type here.
constexpr std::array<Entry, 8> kMimeTypes{{
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"png", "image/png"},
    {"pdf", "application/pdf"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"eml", "message/rfc822"},
    {"msg", "application/vnd.ms-outlook"},
}};

template <std::size_t N>
std::optional<std::string> look_up(const std::array<Entry, N>& table, std::string_view filename) {
  const std::string key = extension_key(filename);
  for (const auto& [extension, value] : table) {
    if (extension == key) return std::string(value);
  }
  return std::nullopt;
}

}  // namespace

std::string file_type_for_extension(std::string_view filename) {
  // Any name whose key is not in kFileTypes, an empty key too, is "other".
  return look_up(kFileTypes, filename).value_or("other");
}

std::optional<std::string> mime_type_for_extension(std::string_view filename) {
  return look_up(kMimeTypes, filename);
}

}  // namespace kestrova
