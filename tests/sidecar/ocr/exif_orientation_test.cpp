#include "sidecar/ocr/exif_orientation.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova::sidecar {
namespace {

using namespace std::string_literals;

std::string two_bytes(uint32_t value, bool big_endian) {
  const char high = static_cast<char>(value >> 8), low = static_cast<char>(value & 0xFF);
  return big_endian ? std::string{high, low} : std::string{low, high};
}

std::string four_bytes(uint32_t value, bool big_endian) {
  return big_endian ? two_bytes(value >> 16, true) + two_bytes(value & 0xFFFF, true)
                    : two_bytes(value & 0xFFFF, false) + two_bytes(value >> 16, false);
}

// An IFD entry of `type` with one value.
std::string entry(uint16_t tag, uint16_t type, uint32_t value, bool big_endian) {
  const std::string packed =
      type == 3 ? two_bytes(value, big_endian) + "\0\0"s : four_bytes(value, big_endian);
  return two_bytes(tag, big_endian) + two_bytes(type, big_endian) + four_bytes(1, big_endian) +
         packed;
}

std::string app1(const std::string& body) {
  return "\xFF\xE1"s + two_bytes(static_cast<uint32_t>(body.size() + 2), true) + body;
}

// A JPEG head: start of image, the given segments, then the start of its scan.
std::string jpeg(const std::string& segments) {
  return "\xFF\xD8"s + segments + "\xFF\xDA\x00\x02"s;
}

std::string exif(const std::vector<std::string>& entries, bool big_endian) {
  std::string tiff = (big_endian ? "MM"s : "II"s) + two_bytes(42, big_endian) +
                     four_bytes(8, big_endian) + two_bytes(entries.size(), big_endian);
  for (const auto& e : entries) tiff += e;
  return app1("Exif\0\0"s + tiff + four_bytes(0, big_endian));
}

const std::string kJfif = "\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00"s;

TEST(ExifOrientation, ReadsTheTagInEitherByteOrderPastOtherSegmentsAndEntries) {
  struct Case {
    std::string name;
    std::string head;
    int want;
  };
  std::vector<Case> cases;
  for (int value = 1; value <= 8; ++value) {
    cases.push_back({"big-endian " + std::to_string(value),
                     jpeg(exif({entry(0x0112, 3, value, true)}, true)), value});
    cases.push_back(
        {"little-endian after JFIF and a make entry " + std::to_string(value),
         jpeg(kJfif + exif({entry(0x010F, 4, 0, false), entry(0x0112, 3, value, false)}, false)),
         value});
  }
  cases.push_back({"no EXIF block", jpeg(kJfif), 1});
  cases.push_back(
      {"EXIF without an orientation", jpeg(exif({entry(0x010F, 4, 0, true)}, true)), 1});
  cases.push_back({"a value no camera writes", jpeg(exif({entry(0x0112, 3, 9, true)}, true)), 1});
  cases.push_back({"the tag after the image data starts",
                   "\xFF\xD8\xFF\xDA\x00\x02"s + exif({entry(0x0112, 3, 6, true)}, true), 1});
  cases.push_back({"not a JPEG", "\x89PNG\r\n\x1a\n"s, 1});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(jpeg_exif_orientation(c.head), c.want);
  }
}

// A block cut short, or whose offsets or counts point past its end, is read
// as carrying no tag, never past the bytes given.
TEST(ExifOrientation, ReadsNothingFromACutOrLyingBlock) {
  const std::string whole = jpeg(exif({entry(0x0112, 3, 6, true)}, true));
  // Start of image, segment marker and length, "Exif", TIFF header, entry
  // count, then the entry up to the end of its value.
  constexpr size_t kValueEnd = 2 + 4 + 6 + 8 + 2 + 10;
  ASSERT_EQ(jpeg_exif_orientation(whole.substr(0, kValueEnd)), 6);
  for (size_t size = 0; size < kValueEnd; ++size) {
    SCOPED_TRACE(size);
    EXPECT_EQ(jpeg_exif_orientation(whole.substr(0, size)), 1);
  }
  std::string far_directory = whole;
  far_directory[2 + 4 + 6 + 7] = '\x7F';  // low byte of the first directory's offset
  EXPECT_EQ(jpeg_exif_orientation(far_directory), 1);
  std::string many_entries = jpeg(exif({entry(0x010F, 4, 0, true)}, true));
  many_entries[2 + 4 + 6 + 8] = '\x7F';  // high byte of the entry count
  EXPECT_EQ(jpeg_exif_orientation(many_entries), 1);
}

}  // namespace
}  // namespace kestrova::sidecar
