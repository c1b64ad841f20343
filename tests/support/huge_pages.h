#pragma once
// Makers of very large raster pages: a scanned poster or engineering drawing,
// tens of thousands of pixels a side. Each is written a row at a time, so the
// test that makes one never holds the page whole; each throws
// std::runtime_error when it cannot write.
#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::testing {

// How the page's pixels are stored.
enum class PageInk {
  kBilevel,  // one bit a pixel, as a fax or a plan printer scans
  kGray,     // one byte a pixel
  kColour,   // red, green and blue on cream paper; a JPEG inside a PDF
};

struct HugePage {
  int width = 20'000;  // pixels
  int height = 30'000;
  PageInk ink = PageInk::kGray;
  int dpi = 300;  // the scan's; a PDF page is as large as the picture at it
  // A PDF's short text layer (a title over the picture), in plain ASCII; none when empty.
  std::string title = "";
};

// `page` as a scan on white (cream in colour) covered with `lines`,
// block after block, drawn as large as a poster's text, so that they still
// read on the page brought down to a fiftieth of its pixels. By `path`'s extension: a
// PDF whose one page is that picture, a PNG, or a TIFF.
void write_huge_page(const std::filesystem::path& path, const std::vector<std::string>& lines,
                     const HugePage& page);

}  // namespace kestrova::testing
