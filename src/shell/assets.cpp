/*
 * Serves the page compiled into the program: page_asset finds a path in the sorted embedded table
 * and expands its brotli bytes, and page_response sends "/" and extensionless routes to the entry
 * document.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <stdexcept>

#include "shell/app_config.h"
#include "shell/embedded_assets.h"

namespace kestrova::shell {

namespace {

// The window's page, answered at the origin's root and at every address of the page's router.
std::string entry_document() { return "/" + std::string(kMainWindow.page); }

// Decodes into a buffer of exactly the recorded size; a failed decode or a different decoded
// length throws rather than answering damaged bytes.
std::string expand(const EmbeddedAsset& asset) {
  std::string bytes(asset.size, '\0');
  size_t expanded = bytes.size();
  const auto result = BrotliDecoderDecompress(
      asset.compressed.size(), reinterpret_cast<const uint8_t*>(asset.compressed.data()), &expanded,
      reinterpret_cast<uint8_t*>(bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || expanded != asset.size)
    throw std::runtime_error("the embedded file " + std::string(asset.path) + " is damaged");
  return bytes;
}

bool has_file_extension(std::string_view path) {
  // Looks only past the last slash, so "/archives/a1" has no extension and "/assets/app.js" has
  // one. Without a slash, rfind gives npos, npos + 1 wraps to 0, and the whole path is searched.
  return path.substr(path.rfind('/') + 1).find('.') != std::string_view::npos;
}

}  // namespace

std::optional<Asset> page_asset(std::string_view path) {
  const auto table = embedded_asset_table();
  // The binary search assumes the embedded table is sorted by path; the equality test rejects the
  // neighbouring entry lower_bound lands on for a missing path.
  const auto found = std::ranges::lower_bound(table, path, {}, &EmbeddedAsset::path);
  if (found == table.end() || found->path != path) return std::nullopt;
  return Asset{expand(*found), std::string(found->mime), found->mime.starts_with("text/html")};
}

std::optional<Asset> page_response(const AssetLookup& assets, std::string_view path) {
  const std::string entry = entry_document();
  const std::string_view wanted = path == "/" ? std::string_view(entry) : path;
  auto asset = assets(wanted);
  // Falls back only for extensionless paths, so a missing "/app.js" answers nothing instead of the
  // HTML entry document.
  if (!asset && !has_file_extension(wanted)) asset = assets(entry);
  return asset;
}

}  // namespace kestrova::shell
