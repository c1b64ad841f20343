#include "sidecar/parse/compressed_rtf.h"

#include <array>
#include <cstdint>

#include "sidecar/parse/little_endian.h"

namespace kestrova::sidecar {

namespace {

constexpr uint32_t kCompressed = 0x75465A4C;    // "LZFu"
constexpr uint32_t kUncompressed = 0x414C454D;  // "MELA"
constexpr size_t kHeaderBytes = 16;             // sizes, form, checksum
constexpr size_t kDictionaryBytes = 4096;

constexpr std::string_view kDictionaryStart =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern "
    "\\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0"
    "\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
static_assert(kDictionaryStart.size() == 207);

uint32_t number_at(std::string_view bytes, size_t at) {
  return static_cast<uint32_t>(little_endian(bytes, at, 4));
}

// CRC-32's table and polynomial, without its inversion before and after.
uint32_t checksum(std::string_view bytes) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> entries{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
      entries[n] = c;
    }
    return entries;
  }();
  uint32_t crc = 0;
  for (const char byte : bytes)
    crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
  return crc;
}

// Each control byte says, bit by bit from the lowest, whether the next item
// is a literal byte or a two-byte reference (12 bits of dictionary offset, 4
// of length less two); a reference to where the dictionary is being written
// ends the data. Whether that end was reached before the data ran out and
// before `out` reached `max_bytes`.
bool lzfu(std::string_view data, size_t max_bytes, std::string& out) {
  std::array<char, kDictionaryBytes> dictionary{};
  std::copy(kDictionaryStart.begin(), kDictionaryStart.end(), dictionary.begin());
  size_t write = kDictionaryStart.size();
  const auto put = [&](char c) {
    if (out.size() >= max_bytes) return false;
    out += c;
    dictionary[write] = c;
    write = (write + 1) % kDictionaryBytes;
    return true;
  };
  for (size_t at = 0; at < data.size();) {
    const auto control = static_cast<unsigned char>(data[at++]);
    for (int bit = 0; bit < 8; ++bit) {
      if (!(control & (1 << bit))) {
        if (at >= data.size() || !put(data[at++])) return false;
        continue;
      }
      if (at + 2 > data.size()) return false;
      const unsigned reference =
          static_cast<unsigned char>(data[at]) << 8 | static_cast<unsigned char>(data[at + 1]);
      at += 2;
      size_t offset = reference >> 4;
      if (offset == write) return true;
      for (unsigned n = 0; n < (reference & 0xF) + 2u; ++n) {
        if (!put(dictionary[offset])) return false;
        offset = (offset + 1) % kDictionaryBytes;
      }
    }
  }
  return false;
}

}  // namespace

std::optional<DecompressedRtf> decompress_rtf(std::string_view stream, size_t max_bytes) {
  if (stream.size() < kHeaderBytes) return std::nullopt;
  const size_t declared = size_t{number_at(stream, 0)} + 4;
  const uint32_t form = number_at(stream, 8);
  const bool whole = declared <= stream.size() && declared >= kHeaderBytes;
  const std::string_view data =
      stream.substr(kHeaderBytes, (whole ? declared : stream.size()) - kHeaderBytes);
  if (form == kUncompressed) {
    const size_t kept = std::min(data.size(), max_bytes);
    return DecompressedRtf{std::string(data.substr(0, kept)), !whole || kept < data.size()};
  }
  if (form != kCompressed) return std::nullopt;
  if (whole && checksum(data) != number_at(stream, 12)) return std::nullopt;
  DecompressedRtf out;
  out.cut = !lzfu(data, max_bytes, out.rtf);
  return out;
}

}  // namespace kestrova::sidecar
