#include "shell/assets.h"

namespace kestrova::shell {

namespace {

constexpr std::string_view kIndexHtml = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Kestrova</title>
</head>
<body>
<h1>Kestrova</h1>
<p>The page is being built.</p>
</body>
</html>
)";

}  // namespace

std::optional<Asset> builtin_assets(std::string_view path) {
  if (path != "/index.html") return std::nullopt;
  return Asset{std::string(kIndexHtml), "text/html; charset=utf-8", true};
}

}  // namespace kestrova::shell
