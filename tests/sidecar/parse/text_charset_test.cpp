/*
 * Checks text_in_charset, which decodes bytes by a MIME charset label, and text_in_code_page,
 * which decodes them by a numeric code page, each over a table of named cases. Besides plain
 * decoding, the cases fix the fallbacks. UTF-8 is read even when the label or code page says
 * otherwise, unreadable bytes become U+FFFD with the rest kept, and an unknown label or code page
 * still gives text.
 */
#include "sidecar/parse/text_charset.h"

#include <gtest/gtest.h>

#include <string>

#include "support/mail_fixtures.h"

namespace kestrova::sidecar {
namespace {

// "すみません。" as ISO-2022-JP writes it: ASCII bytes between escapes.
const std::string kSorryInIso2022Jp = "\x1B$B$9$_$^$;$s!#\x1B(B";

TEST(TextCharset, ReadsTextInTheCharsetItsLabelNamesEvenInSevenBits) {
  using testing::encoded;
  struct Case {
    std::string name;
    std::string bytes;
    std::string charset;
    std::string want;
  };
  // In the unknown-escape case only the ESC byte becomes U+FFFD. The bytes after it come through
  // as ASCII, and the closing escape returns to ASCII for " ok".
  const Case cases[] = {
      {"Japanese in ISO-2022-JP", kSorryInIso2022Jp, "ISO-2022-JP", "すみません。"},
      {"the label in lower case", "Re: " + kSorryInIso2022Jp, "iso-2022-jp", "Re: すみません。"},
      {"an escape the charset does not know, the rest kept",
       kSorryInIso2022Jp + "\x1B$(Q!!\x1B(B ok", "ISO-2022-JP", "すみません。\uFFFD$(Q!! ok"},
      {"Korean under Outlook's label", encoded("스티해 견적서", "CP949"), "ks_c_5601-1987",
       "스티해 견적서"},
      {"ASCII in a charset built on ASCII", "Invoice 118", "windows-1251", "Invoice 118"},
      {"UTF-8 sent as us-ascii", "Caf\xC3\xA9", "us-ascii", "Café"},
      {"windows-1252 sent as UTF-8", "Caf\xE9", "utf-8", "Café"},
      {"a label nobody knows", "Caf\xE9", "x-unknown", "Café"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_in_charset(c.bytes, c.charset), c.want);
  }
}

TEST(TextCharset, ReadsEightBitTextInItsCodePage) {
  using testing::encoded;
  struct Case {
    std::string name;
    std::string bytes;
    uint32_t code_page;
    std::string want;
  };
  // Code page 50220 appears in two cases. Double-byte input under it is read as 932, and the same
  // number must still accept the seven-bit escaped form.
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
      {"a Japanese mail encoding kept in its 7 bits", kSorryInIso2022Jp, 50220, "すみません。"},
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
