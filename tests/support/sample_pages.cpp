/*
 * Returns fixed sample lines for four short documents, plus helpers that repeat lines into a
 * fuller page and join them into one text.
 */
#include "support/sample_pages.h"

namespace kestrova::testing {

std::vector<std::string> french_certificate_lines() {
  // The accented letters (É, é, è, ê, û, ç) are what this text tests; an edit should keep them.
  return {"ATTESTATION DE RÉSIDENCE",
          "Je soussignée Hélène Lefèvre, née à Orléans,",
          "déclare sur l'honneur résider à l'adresse",
          "12 rue de la Forêt, depuis le 1er août 2019.",
          "Le propriétaire a reçu les clés et la caution.",
          "Fait à Orléans, le 15 mars 2024, pour l'école."};
}

std::vector<std::string> chinese_lease_lines() {
  return {"房屋租赁合同",
          "出租方：李娜  承租方：王建国",
          "第一条 出租方将北京市朝阳区的房屋出租给承租方。",
          "第二条 租赁期限自二零二四年三月一日起一年。",
          "第三条 每月租金为人民币五千元，于每月五日前支付。",
          "第四条 押金为两个月租金，期满后无息退还。"};
}

std::vector<std::string> english_invoice_lines() {
  return {"INVOICE BW-2024-117",
          "Brightwater Plumbing Ltd, 4 Harbour Road",
          "Boiler repair — labour and parts",
          "Radiator valves replaced in two rooms",
          "Payment due within thirty days of this date",
          "Total due: 412.50 EUR"};
}

std::vector<std::string> cafe_receipt_lines() {
  return {"HARBOUR VIEW CAFE", "12 Quay Street, Galway", "Table 4 Server Aoife",
          "2 Flat white 9.00", "1 Scone with jam 3.80",  "1 Orange juice 4.20",
          "Subtotal 17.00",    "Card payment 17.00",     "Thank you, come again"};
}

std::vector<std::string> full_page(const std::vector<std::string>& lines) {
  // Four copies of the list in order: the certificate's six lines give 24, the receipt's nine give
  // 36.
  constexpr int kRepeats = 4;
  std::vector<std::string> page;
  for (int i = 0; i < kRepeats; ++i) page.insert(page.end(), lines.begin(), lines.end());
  return page;
}

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  // For the sample lines, which are never empty, a line feed goes between lines and none at the
  // end: three lines give two feeds, and an empty list gives "".
  for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

}  // namespace kestrova::testing
