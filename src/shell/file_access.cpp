#include "shell/file_access.h"

#include <algorithm>
#include <array>
#include <string>
#include <system_error>
#include <utility>

#include "utils/file_types.h"

namespace kestrova::shell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAddressPrefix = "asset://localhost/";

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // A '%' needs two characters after it, so a trailing "%" or "%4" fails instead of being
    // copied.
    if (i + 2 >= text.size()) return std::nullopt;
    const auto high = hex_digit(text[i + 1]);
    const auto low = hex_digit(text[i + 2]);
    if (!high || !low) return std::nullopt;
    // Decoding can yield any byte: "%2F" becomes '/', and a NUL from "%00" is rejected by
    // path_of_file_address afterwards.
    out += static_cast<char>(*high * 16 + *low);
    i += 2;
  }
  return out;
}

std::optional<fs::path> resolved(const fs::path& path) {
  std::error_code error;
  auto real = fs::canonical(path, error);
  // Missing files and broken links fail canonical and answer nothing.
  if (error) return std::nullopt;
  return real;
}

bool is_inside(const fs::path& path, const fs::path& folder) {
  auto [folder_end, path_end] =
      std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  // The path_end test keeps the folder itself from counting as inside it. Whole path elements are
  // compared, so "/data2/x" is not inside "/data".
  return folder_end == folder.end() && path_end != path.end();
}

// Images a document can be that the library records without a MIME type.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kPreviewImageTypes{{
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".bmp", "image/bmp"},
    {".tiff", "image/tiff"},
    {".tif", "image/tiff"},
}};

bool ends_with_folded(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char s, char t) {
    // Only the text is folded to lower case, so the suffix must already be lower case, as every
    // table entry is.
    return s == (t >= 'A' && t <= 'Z' ? static_cast<char>(t - 'A' + 'a') : t);
  });
}

}  // namespace

std::string served_content_type(std::string_view filename) {
  // The library's mapping comes first; the table only covers extensions the library gives no type.
  if (auto known = mime_type_for_extension(filename)) return *known;
  for (const auto& [extension, type] : kPreviewImageTypes)
    if (ends_with_folded(filename, extension)) return std::string(type);
  return "application/octet-stream";
}

std::optional<fs::path> path_of_file_address(std::string_view uri) {
  if (!uri.starts_with(kAddressPrefix)) return std::nullopt;
  std::string_view encoded = uri.substr(kAddressPrefix.size());
  // The query and fragment are cut before decoding, so an encoded "%3F" stays part of the name.
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  auto decoded = percent_decode(encoded);
  if (!decoded || decoded->empty() || decoded->find('\0') != std::string::npos) return std::nullopt;
  // The page encodes the leading "/" with the rest; a hand-written address may not.
  if (decoded->front() != '/') decoded->insert(0, 1, '/');
  return fs::path(*decoded);
}

std::optional<fs::path> permitted_file(const fs::path& path, std::span<const fs::path> roots) {
  const auto file = resolved(path);
  std::error_code error;
  if (!file || !fs::is_regular_file(*file, error)) return std::nullopt;
  for (const auto& root : roots) {
    // Relative roots are skipped outright instead of being resolved against the working directory.
    if (root.empty() || !root.is_absolute()) continue;
    const auto folder = resolved(root);
    // The resolved file is answered, not the given path, so the caller opens the same file that
    // was checked.
    if (folder && is_inside(*file, *folder)) return file;
  }
  return std::nullopt;
}

}  // namespace kestrova::shell
