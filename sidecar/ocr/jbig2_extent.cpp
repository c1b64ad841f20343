/*
 * Walks a JBIG2 stream's segment headers through a SegmentReader that may take at most max_read
 * bytes, reading the width and height that begin the data of page-information and region segments,
 * and growing a page of unknown height by its end-of-stripe rows. Keeps the largest bitmap in
 * bytes at a bit per pixel, and stops at the first short read, unknown data length or spent
 * budget.
 */
#include "sidecar/ocr/jbig2_extent.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace kestrova::sidecar {

namespace {

constexpr uint8_t kPageInformation = 48;
constexpr uint8_t kEndOfStripe = 50;
// The segments whose data begins with a region's width and height: text,
// halftone, generic and refinement regions, intermediate or immediate.
constexpr std::array<uint8_t, 12> kRegionSegments = {4, 6, 7, 20, 22, 23, 36, 38, 39, 40, 42, 43};
constexpr uint32_t kUnknownLength = 0xFFFFFFFF;

class SegmentReader {
 public:
  SegmentReader(const ByteSource& source, size_t max_read) : source_(source), left_(max_read) {}

  // The next `count` bytes as a big-endian number; nothing past the end.
  std::optional<uint32_t> number(size_t count) {
    uint8_t bytes[4] = {};
    if (!take(bytes, count)) return std::nullopt;
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
  }

  bool skip(size_t count) {
    // The scrap buffer stays at most 64 KiB however large the declared length, so a huge skip
    // allocates little.
    std::vector<uint8_t> scrap(std::min<size_t>(count, 1 << 16));
    while (count > 0) {
      const size_t step = std::min(count, scrap.size());
      if (!take(scrap.data(), step)) return false;
      count -= step;
    }
    return true;
  }

 private:
  bool take(uint8_t* into, size_t count) {
    // Once the budget is spent every take fails, which ends the walk.
    if (count > left_) return false;
    left_ -= count;
    // The budget is spent even when the source gives fewer bytes than asked.
    return source_(into, count) == count;
  }

  const ByteSource& source_;
  size_t left_;
};

struct Header {
  uint8_t type;
  uint32_t data_length;
};

std::optional<Header> next_header(SegmentReader& in) {
  const auto number = in.number(4);
  const auto flags = in.number(1);
  const auto referred = in.number(1);
  if (!number || !flags || !referred) return std::nullopt;
  // The top three bits count the segments referred to; 7 marks the long form.
  uint32_t referred_count = *referred >> 5;
  if (referred_count == 7) {  // the long form: a count of 29 bits, then a bit per segment
    const auto rest = in.number(3);
    if (!rest) return std::nullopt;
    referred_count = ((*referred & 0x1F) << 24 | *rest);
    // One retention bit per referred segment and one for this segment, rounded up to bytes: 10
    // referred segments give (10 + 8) / 8 = 2 bytes.
    if (!in.skip((referred_count + 8) / 8)) return std::nullopt;
  }
  // Each referred segment number takes 1, 2 or 4 bytes, as this segment's own number is at most
  // 256, at most 65536, or larger.
  const size_t referred_size = *number <= 256 ? 1 : *number <= 65536 ? 2 : 4;
  if (!in.skip(size_t{referred_count} * referred_size)) return std::nullopt;
  // Flag 0x40 widens the page association from one byte to four.
  if (!in.skip((*flags & 0x40) ? 4 : 1)) return std::nullopt;  // the page it belongs to
  const auto length = in.number(4);
  if (!length) return std::nullopt;
  // The low six bits of the flags are the segment type.
  return Header{static_cast<uint8_t>(*flags & 0x3F), *length};
}

// Rows are padded to whole bytes: 10 by 3 pixels give 2 * 3 = 6 bytes.
size_t bitmap_bytes(uint64_t width, uint64_t height) { return (width + 7) / 8 * height; }

}  // namespace

size_t jbig2_largest_bitmap_bytes(const ByteSource& source, size_t max_read) {
  SegmentReader in(source, max_read);
  size_t largest = 0;
  uint32_t page_width = 0;
  while (const auto header = next_header(in)) {
    size_t read = 0;
    const bool region = std::find(kRegionSegments.begin(), kRegionSegments.end(), header->type) !=
                        kRegionSegments.end();
    if (region || header->type == kPageInformation) {
      const auto width = in.number(4), height = in.number(4);
      if (!width || !height) break;
      // Counted so the skip below passes only the rest of the segment's data.
      read = 8;
      if (header->type == kPageInformation) page_width = *width;
      // A page of unknown height grows stripe by stripe, as its stripes' ends say.
      if (*height != kUnknownLength) largest = std::max(largest, bitmap_bytes(*width, *height));
    } else if (header->type == kEndOfStripe) {
      const auto row = in.number(4);
      if (!row) break;
      read = 4;
      // The stripe's end is its last row's index, hence one more row; the width is the last page
      // information seen, 0 before any.
      largest = std::max(largest, bitmap_bytes(page_width, uint64_t{*row} + 1));
    }
    // A data length shorter than what was read would wrap the skip.
    if (header->data_length == kUnknownLength || header->data_length < read ||
        !in.skip(header->data_length - read))
      break;
  }
  return largest;
}

}  // namespace kestrova::sidecar
