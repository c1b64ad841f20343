#include "sidecar/ocr/language_detect.h"

#include <gtest/gtest.h>

namespace kestrova::sidecar {
namespace {

TEST(LanguageDetect, NamesTheLanguagesOfTheTextMainFirst) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"The lease of the flat is signed by the tenant and the owner.", {"eng"}},
      {"Le contrat de location est signé par le locataire et la propriétaire.", {"fra"}},
      {"本合同由甲乙双方签订，自签字之日起生效。", {"chi_sim"}},
      {"本合同由甲乙双方签订并盖章 and the seal", {"chi_sim", "eng"}},
      {"Invoice for the repair of the roof and the gutter, avec la facture", {"eng", "fra"}},
      {"Facture de la réparation du toit et de la gouttière, for the roof of the house",
       {"fra", "eng"}},
      {"Réf. ÉTÉ", {"fra"}},
      {"INVOICE 4471 TOTAL", {"eng"}},
      {"Passport of Li 李", {"eng", "chi_sim"}},
      {"12/03/2024 — 250,00", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(detect_languages(c.text), c.want);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
