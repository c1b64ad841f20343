#include "sidecar/ocr/announced_size.h"

#include <algorithm>
#include <cstdlib>

namespace kestrova::sidecar {

namespace {

uint32_t little_endian(std::string_view bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i)
    value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

constexpr size_t kPngInterlaceAt = 28;  // in IHDR, after the signature and the chunk's head
constexpr size_t kBmpSizeEnd = 26;      // width at 18, height at 22, signed
constexpr size_t kGifScreenEnd = 13;
constexpr unsigned char kGifExtension = 0x21, kGifImage = 0x2C;

// Where the first picture's descriptor starts, past the colour table and the
// extension blocks before it; nothing when `head` ends first.
std::optional<size_t> first_gif_image(std::string_view head) {
  const auto flags = static_cast<unsigned char>(head[10]);
  size_t at = kGifScreenEnd + ((flags & 0x80) ? 3u << ((flags & 0x07) + 1) : 0);
  while (at < head.size()) {
    const auto block = static_cast<unsigned char>(head[at]);
    if (block == kGifImage) return at;
    if (block != kGifExtension || at + 2 >= head.size()) return std::nullopt;
    at += 2;  // introducer and label, then sub-blocks up to an empty one
    while (at < head.size() && head[at] != 0) at += 1 + static_cast<unsigned char>(head[at]);
    ++at;
  }
  return std::nullopt;
}

}  // namespace

std::optional<PictureSize> announced_bmp_size(std::string_view head) {
  if (head.size() < kBmpSizeEnd || !head.starts_with("BM")) return std::nullopt;
  const auto width = static_cast<int32_t>(little_endian(head, 18, 4));
  const auto height = static_cast<int32_t>(little_endian(head, 22, 4));  // negative: top-down
  return PictureSize{std::abs(static_cast<int64_t>(width)), std::abs(static_cast<int64_t>(height))};
}

std::optional<PictureSize> announced_gif_size(std::string_view head) {
  if (head.size() < kGifScreenEnd || !head.starts_with("GIF")) return std::nullopt;
  PictureSize size{little_endian(head, 6, 2), little_endian(head, 8, 2)};
  const auto image = first_gif_image(head);
  if (!image || *image + 9 > head.size()) return std::nullopt;
  size.width = std::max<int64_t>(size.width, little_endian(head, *image + 5, 2));
  size.height = std::max<int64_t>(size.height, little_endian(head, *image + 7, 2));
  return size;
}

bool announced_png_interlace(std::string_view head) {
  return head.size() > kPngInterlaceAt && head[kPngInterlaceAt] != 0;
}

}  // namespace kestrova::sidecar
