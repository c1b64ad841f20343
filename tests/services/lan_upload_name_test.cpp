#include "services/lan_upload_name.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>

namespace kestrova::services {
namespace {

// Uploads carry their names straight from the phone; the names here are
// those that the import would otherwise place wrongly or refuse.
TEST(LanUploadName, KeepsTheLastComponentAndOnlyLettersDigitsAndThreeMarks) {
  struct Case {
    std::string_view sent;
    std::string_view want;
  };
  const Case cases[] = {
      {"scan-2024_01.pdf", "scan-2024_01.pdf"},
      {"dir/", "dir"},
      {"a/./b.pdf/.", "b.pdf"},
      {"a/..", "a_.."},
      {"..", ".."},
      {".", "."},
      {"", ""},
      {"/", "_"},
      {"Ⅻ²٣.jpg", "Ⅻ²٣.jpg"},
      {"日本語 メモ.pdf", "日本語_メモ.pdf"},
      {"a\u00a0b.pdf", "a_b.pdf"},
      {"\xff\xfe.pdf", "__.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    EXPECT_EQ(upload_file_name(c.sent), c.want);
  }
}

TEST(LanUploadName, PhotoIsNamedForTheMillisecond) {
  const Clock::time_point at{std::chrono::milliseconds(1700000000123)};
  EXPECT_EQ(photo_file_name(at), "photo_1700000000123.jpg");
  EXPECT_EQ(photo_file_name(at + std::chrono::microseconds(999)), "photo_1700000000123.jpg");
}

}  // namespace
}  // namespace kestrova::services
