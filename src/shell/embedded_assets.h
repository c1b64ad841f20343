#pragma once
// The page's files as the build compiled them in: each path with its content
// type, its Brotli-compressed bytes and its size once expanded. The table is
// generated from the page build (web/scripts/embed-assets.mjs) and sorted by
// the paths' bytes.
#include <cstddef>
#include <span>
#include <string_view>

namespace kestrova::shell {

struct EmbeddedAsset {
  std::string_view path;  // "/index.html", "/assets/index-1a2b3c4d.js"
  std::string_view mime;
  std::string_view compressed;
  size_t size;
};

std::span<const EmbeddedAsset> embedded_asset_table();

}  // namespace kestrova::shell
