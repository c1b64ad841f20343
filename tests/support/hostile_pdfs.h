#pragma once
// PDFs a user can simply receive that cost their reader far more than their
// size: a few megabytes, or a few dozen bytes, that decode to gigabytes.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::testing {

// What a page's content holds after its line of text.
enum class PageFiller {
  kNone,
  kRepeated,  // `filler` repeated to `filler_bytes`, deflated: a megabyte a gigabyte
  kJbig2,     // the content encoded as a JBIG2 page `jbig2_side` pixels square, all black
};

struct HostilePage {
  std::string line;  // shown in Helvetica at the top of the page
  PageFiller kind = PageFiller::kNone;
  std::string filler = "";
  uint64_t filler_bytes = 0;
  uint32_t jbig2_side = 0;
  // Above 0, the page also draws a JBIG2 picture that many pixels square, all
  // black, though its stream is a few dozen bytes.
  uint32_t jbig2_picture_side = 0;
  // Above 0, the size the picture's dictionary claims instead.
  uint32_t jbig2_picture_claimed_side = 0;
};

// An A4 page per entry, in order.
void write_hostile_pdf(const std::filesystem::path& path, const std::vector<HostilePage>& pages);

}  // namespace kestrova::testing
