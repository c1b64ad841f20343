/*
 * Tests the embedded page assets against the page build on disk. Every built file must be served
 * byte for byte under its URL path, the table must hold exactly that many entries, and MIME type
 * and the HTML flag follow the extension. The PDF renderer's character maps and fonts must be
 * present, and paths that differ in any way from a built file must miss. page_response is tested
 * with a stub lookup: page routes answer the entry document, while paths that look like files
 * answer nothing when they are missing.
 */
#include "shell/assets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/embedded_assets.h"
#include "support/build_paths.h"
#include "support/temp_dir.h"

namespace kestrova::shell {
namespace {

namespace fs = std::filesystem;

// The page build this binary embedded; the build writes it beside the test programs.
const fs::path kPageBuild = testing::build_dir() / "web-dist";

std::vector<fs::path> built_files() {
  std::vector<fs::path> files;
  // The walk is recursive so nested asset folders count, and only regular files are kept.
  for (const auto& entry : fs::recursive_directory_iterator(kPageBuild))
    if (entry.is_regular_file()) files.push_back(entry.path());
  return files;
}

std::string url_path(const fs::path& file) {
  // generic_string uses forward slashes on every platform, e.g. web-dist/assets/app.js becomes
  // /assets/app.js.
  return "/" + fs::relative(file, kPageBuild).generic_string();
}

TEST(PageAsset, EveryBuiltFileRoundTripsByteForByte) {
  const auto files = built_files();
  ASSERT_FALSE(files.empty()) << "no page build in " << kPageBuild;
  for (const auto& file : files) {
    SCOPED_TRACE(url_path(file));
    const auto asset = page_asset(url_path(file));
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->bytes, testing::read_file(file));
  }
  // Nothing else rides along: the table holds exactly the build.
  EXPECT_EQ(embedded_asset_table().size(), files.size());
}

TEST(PageAsset, AnswersEachKindOfFileWithItsType) {
  struct Case {
    std::string_view extension;
    std::string_view want_mime;
    bool want_html;
  };
  const Case cases[] = {
      {".html", "text/html; charset=utf-8", true},
      {".js", "text/javascript; charset=utf-8", false},
      {".css", "text/css; charset=utf-8", false},
      {".png", "image/png", false},
      {".mjs", "text/javascript; charset=utf-8", false},
      {".bcmap", "application/octet-stream", false},
  };
  const auto files = built_files();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    // The first built file with the extension is used, so the build must contain at least one of
    // each kind.
    const auto file = std::find_if(files.begin(), files.end(),
                                   [&](const fs::path& f) { return f.extension() == c.extension; });
    ASSERT_NE(file, files.end()) << "the build has no " << c.extension << " file";
    const auto asset = page_asset(url_path(*file));
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->mime, c.want_mime);
    EXPECT_EQ(asset->is_html, c.want_html);
  }
}

// Chinese PDFs need the renderer's character maps, and PDFs that do not embed
// their fonts need its standard fonts; both are fetched from the page's origin.
TEST(PageAsset, ShipsThePdfRenderersMapsAndFonts) {
  for (const std::string_view path :
       {"/pdfjs/cmaps/UniGB-UCS2-H.bcmap", "/pdfjs/cmaps/Adobe-GB1-UCS2.bcmap",
        "/pdfjs/standard_fonts/FoxitSerif.pfb",
        "/pdfjs/standard_fonts/LiberationSans-Regular.ttf"}) {
    SCOPED_TRACE(path);
    const auto asset = page_asset(path);
    ASSERT_TRUE(asset);
    EXPECT_FALSE(asset->bytes.empty());
  }
}

TEST(PageAsset, PathsTheBuildDidNotWriteMiss) {
  using namespace std::literals;
  // Lookups match exactly: a missing leading slash, a trailing slash, a change of case, a trailing
  // space, a ".." step or an embedded NUL all miss.
  const std::string_view misses[] = {"",
                                     "/",
                                     "index.html",
                                     "/index.html/",
                                     "/INDEX.HTML",
                                     "/index.htm",
                                     "/index.html ",
                                     "/../index.html",
                                     "/assets/missing-00000000.js",
                                     "/assets/",
                                     "/index.html\0x"sv};
  for (const auto path : misses) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(page_asset(path));
  }
}

TEST(PageResponse, AnswersTheEntryDocumentForThePageRoutes) {
  // A stub lookup stands in for the embedded table so that only page_response's routing is under
  // test.
  const AssetLookup lookup = [](std::string_view path) -> std::optional<Asset> {
    if (path == "/index.html") return Asset{"entry", "text/html; charset=utf-8", true};
    if (path == "/assets/app.js") return Asset{"app", "text/javascript; charset=utf-8", false};
    return std::nullopt;
  };
  struct Case {
    std::string_view path;
    std::optional<std::string_view> want;
  };
  // Paths without an extension fall back to the entry document, while /assets/missing.js and
  // /archives/report.pdf look like files and answer nothing.
  const Case cases[] = {
      {"/", "entry"},
      {"/index.html", "entry"},
      {"/archives/a1", "entry"},
      {"/settings", "entry"},
      {"/assets/app.js", "app"},
      {"/assets/missing.js", std::nullopt},
      {"/archives/report.pdf", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto asset = page_response(lookup, c.path);
    ASSERT_EQ(asset.has_value(), c.want.has_value());
    if (asset) {
      EXPECT_EQ(asset->bytes, *c.want);
    }
  }
}

}  // namespace
}  // namespace kestrova::shell
