#include "services/lan_upload_name.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>

namespace kestrova::services {
namespace {

const Clock::time_point kSent{std::chrono::milliseconds(1700000000123)};

// Uploads carry their names straight from the phone; the names here are
// those that the import would otherwise place wrongly or refuse, or that
// would not fit one entry of a folder.
TEST(LanUploadName, KeepsTheLastComponentAndOnlyLettersDigitsAndThreeMarks) {
  struct Case {
    std::string sent;
    std::string want;
  };
  const std::string long_stem(300, 'a');
  const std::string long_letters = std::string(59, 'x') + [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "\xC3\xA9";  // "é", two bytes each
    return s;
  }();
  const Case cases[] = {
      {"scan-2024_01.pdf", "scan-2024_01.pdf"},
      {"dir/", "dir"},
      {"a/./b.pdf/.", "b.pdf"},
      {"a/..", "a_.."},
      {"..", "upload_1700000000123"},
      {".", "upload_1700000000123"},
      {"", "upload_1700000000123"},
      {long_stem, std::string(180, 'a')},
      {long_stem + ".pdf", std::string(176, 'a') + ".pdf"},
      {long_stem + "." + std::string(20, 'e'), std::string(180, 'a')},
      // Cut before a whole character, never inside one.
      {long_letters + ".pdf", long_letters.substr(0, 175) + ".pdf"},
      {"/", "_"},
      {"Ⅻ²٣.jpg", "Ⅻ²٣.jpg"},
      {"日本語 メモ.pdf", "日本語_メモ.pdf"},
      {"a\u00a0b.pdf", "a_b.pdf"},
      {"\xff\xfe.pdf", "__.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    const std::string name = upload_file_name(c.sent, kSent);
    EXPECT_EQ(name, c.want);
    EXPECT_LE(name.size(), kMaxUploadNameBytes);
  }
}

TEST(LanUploadName, PhotoIsNamedForTheMillisecond) {
  const Clock::time_point at{std::chrono::milliseconds(1700000000123)};
  EXPECT_EQ(photo_file_name(at), "photo_1700000000123.jpg");
  EXPECT_EQ(photo_file_name(at + std::chrono::microseconds(999)), "photo_1700000000123.jpg");
}

}  // namespace
}  // namespace kestrova::services
