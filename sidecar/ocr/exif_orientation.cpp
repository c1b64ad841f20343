/*
 * Walks a JPEG's markers to its APP1 segment carrying the EXIF header, then reads the TIFF block
 * inside it: the byte order from its first two bytes, the first directory's offset at byte 4, then
 * each 12-byte entry until the orientation one. A bound that runs out, a bad header or a value
 * outside 1 to 8 answers upright.
 */
#include "sidecar/ocr/exif_orientation.h"

#include <cstdint>
#include <optional>

namespace kestrova::sidecar {

namespace {

constexpr int kUpright = 1;
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;
constexpr size_t kIfdEntryBytes = 12;
constexpr std::string_view kExifHeader("Exif\0\0", 6);

// Reads integers from a TIFF block in the byte order its header names.
class TiffBytes {
 public:
  explicit TiffBytes(std::string_view bytes)
      : bytes_(bytes), big_endian_(bytes.starts_with("MM")) {}

  bool valid() const {
    return bytes_.size() >= 8 && (bytes_.starts_with("MM") || bytes_.starts_with("II"));
  }
  std::optional<uint32_t> read(size_t at, size_t width) const {
    // Two tests so that at + width cannot overflow.
    if (at > bytes_.size() || width > bytes_.size() - at) return std::nullopt;
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i) {
      const auto byte = static_cast<unsigned char>(bytes_[at + i]);
      // For "MM" the first byte is the most significant: bytes 01 12 read as 0x0112, and as 0x1201
      // for "II".
      value |= static_cast<uint32_t>(byte) << (8 * (big_endian_ ? width - 1 - i : i));
    }
    return value;
  }

 private:
  std::string_view bytes_;
  bool big_endian_;
};

// The orientation entry of the first image directory of a TIFF block.
int orientation_in_tiff(std::string_view block) {
  const TiffBytes tiff(block);
  if (!tiff.valid()) return kUpright;
  const auto directory = tiff.read(4, 4);
  const auto entries = directory ? tiff.read(*directory, 2) : std::nullopt;
  if (!entries) return kUpright;
  for (uint32_t i = 0; i < *entries; ++i) {
    // Offsets count from the TIFF block's start: two bytes of entry count, then 12 bytes per
    // entry.
    const size_t entry = *directory + 2 + i * kIfdEntryBytes;
    const auto tag = tiff.read(entry, 2), type = tiff.read(entry + 2, 2);
    if (!tag || !type) return kUpright;
    if (*tag != kOrientationTag || *type != kShortType) continue;
    // A SHORT value sits in the first two bytes of the entry's four-byte value field.
    const auto value = tiff.read(entry + 8, 2);
    return value && *value >= 1 && *value <= 8 ? static_cast<int>(*value) : kUpright;
  }
  return kUpright;
}

uint32_t segment_length(std::string_view head, size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(head[at])) << 8) |
         static_cast<unsigned char>(head[at + 1]);
}

}  // namespace

int jpeg_exif_orientation(std::string_view head) {
  if (!head.starts_with("\xFF\xD8")) return kUpright;
  size_t at = 2;
  // Markers before the image data, each a length that counts itself.
  while (at + 4 <= head.size() && static_cast<unsigned char>(head[at]) == 0xFF) {
    const auto marker = static_cast<unsigned char>(head[at + 1]);
    if (marker == 0xDA || marker == 0xD9) break;  // start of scan, end of image
    const uint32_t length = segment_length(head, at + 2);
    // A length under 2 would wrap length - 2.
    if (length < 2) break;
    // substr stops at the end of head, so a segment running past the bytes read gives a shorter
    // body.
    const std::string_view body = head.substr(at + 4, length - 2);
    if (marker == 0xE1 && body.starts_with(kExifHeader))
      return orientation_in_tiff(body.substr(kExifHeader.size()));
    // Two marker bytes plus the length, which already counts its own two bytes.
    at += 2 + length;
  }
  return kUpright;
}

}  // namespace kestrova::sidecar
