#include "shell/file_access.h"

#include <algorithm>
#include <string>
#include <system_error>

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
    if (i + 2 >= text.size()) return std::nullopt;
    const auto high = hex_digit(text[i + 1]);
    const auto low = hex_digit(text[i + 2]);
    if (!high || !low) return std::nullopt;
    out += static_cast<char>(*high * 16 + *low);
    i += 2;
  }
  return out;
}

std::optional<fs::path> resolved(const fs::path& path) {
  std::error_code error;
  auto real = fs::canonical(path, error);
  if (error) return std::nullopt;
  return real;
}

bool is_inside(const fs::path& path, const fs::path& folder) {
  auto [folder_end, path_end] =
      std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return folder_end == folder.end() && path_end != path.end();
}

}  // namespace

std::optional<fs::path> path_of_file_address(std::string_view uri) {
  if (!uri.starts_with(kAddressPrefix)) return std::nullopt;
  std::string_view encoded = uri.substr(kAddressPrefix.size());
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
    if (root.empty() || !root.is_absolute()) continue;
    const auto folder = resolved(root);
    if (folder && is_inside(*file, *folder)) return file;
  }
  return std::nullopt;
}

}  // namespace kestrova::shell
