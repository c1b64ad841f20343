#include "sidecar/parse/text_charset.h"

#include <gtest/gtest.h>

#include <string>

#include "support/mail_fixtures.h"

namespace kestrova::sidecar {
namespace {

TEST(TextCharset, ReadsEightBitTextInItsCodePage) {
  using testing::encoded;
  struct Case {
    std::string name;
    std::string bytes;
    uint32_t code_page;
    std::string want;
  };
  const Case cases[] = {
      {"Japanese", encoded("日本語 タイトル", "CP932"), 932, "日本語 タイトル"},
      {"a Japanese mail encoding, whose 8-bit form is 932", encoded("日本語", "CP932"), 50220,
       "日本語"},
      {"Chinese", encoded("发票 请查收", "GBK"), 936, "发票 请查收"},
      {"Korean", encoded("한국어 제목", "CP949"), 949, "한국어 제목"},
      {"Cyrillic", encoded("Счёт на оплату", "CP1251"), 1251, "Счёт на оплату"},
      {"Greek", encoded("Τιμολόγιο", "CP1253"), 1253, "Τιμολόγιο"},
      {"UTF-8 the code page cannot read", "\xE2\x82\xAC 5", 936, "€ 5"},
      {"a byte the code page cannot read, among its text", encoded("发票", "GBK") + "\x81", 936,
       "发票\uFFFD"},
      {"a code page nobody has", "Re\xE7u", 12345, "Reçu"},
      {"no code page", "Re\xE7u", 0, "Reçu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_in_code_page(c.bytes, c.code_page), c.want);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
