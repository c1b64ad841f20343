#pragma once
// The page's files, looked up by URL path ("/index.html", "/assets/app.js").
// A lookup answers the file's bytes and type, or nothing for a path the page
// does not have; it never reads from disk.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::shell {

struct Asset {
  std::string bytes;
  std::string mime;  // the Content-Type, with its charset for text
  bool is_html;      // answered with the page's content security policy
};

using AssetLookup = std::function<std::optional<Asset>(std::string_view path)>;

// The page compiled into the program: the file at `path`, expanded afresh on
// every call. Throws std::runtime_error when a blob does not expand to its
// recorded size, which only a broken build can cause.
std::optional<Asset> page_asset(std::string_view path);

// What the page's origin answers for `path`: "/" and the page's own routes
// (paths whose last segment has no extension, "/archives/a1") get the entry
// document; a file the page does not have gets nothing.
std::optional<Asset> page_response(const AssetLookup& assets, std::string_view path);

}  // namespace kestrova::shell
