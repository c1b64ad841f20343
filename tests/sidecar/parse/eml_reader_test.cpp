#include "sidecar/parse/eml_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "sidecar/parse/parser_setup.h"
#include "support/document_fixtures.h"
#include "support/temp_dir.h"

namespace kestrova::sidecar {
namespace {

using nlohmann::ordered_json;
using testing::TempDir;

ParseResult read_mail(const std::string& bytes) {
  // GMime's tables, which a parse request sets up before any reader runs.
  initialize_parsers();
  TempDir dir;
  testing::write_file(dir / "m.eml", bytes);
  return read_eml(dir / "m.eml");
}

// A mail with `body` that forwards `attached` as a message of its own; its
// subject is also its parts' boundary.
std::string forward(const std::string& subject, const std::string& body,
                    const std::string& attached) {
  return "From: marie@example.fr\r\nSubject: " + subject +
         "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + subject +
         "\"\r\n\r\n--" + subject + "\r\nContent-Type: text/plain\r\n\r\n" + body + "\r\n--" +
         subject +
         "\r\nContent-Type: message/rfc822\r\n"
         "Content-Disposition: attachment; filename=\"forwarded.eml\"\r\n\r\n" +
         attached + "\r\n--" + subject + "--\r\n";
}

TEST(EmlReader, GivesAttachedMessagesTheirHeadersAfterTheBody) {
  const std::string invoice =
      "From: Comptabilite <compta@fournisseur.fr>\r\nSubject: Facture 2024-118\r\n"
      "Date: Tue, 05 Mar 2024 10:00:00 +0100\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"i\"\r\n\r\n"
      "--i\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nMontant : 2 400,00 €\r\n"
      "--i\r\nContent-Type: application/pdf\r\n"
      "Content-Disposition: attachment; filename=\"facture.pdf\"\r\n\r\n%PDF-1.4\r\n--i--\r\n";
  const std::string invoice_text =
      "Subject: Facture 2024-118\nFrom: Comptabilite <compta@fournisseur.fr>\n"
      "Date: Tue, 05 Mar 2024 10:00:00 +0100\n\nMontant : 2 400,00 €";
  struct Case {
    std::string name;
    std::string mail;
    std::string want;
  };
  const Case cases[] = {
      {"a message attached", forward("TR", "Voir ci-dessous.", invoice),
       "Subject: TR\nFrom: marie@example.fr\n\nVoir ci-dessous.\n\n" + invoice_text},
      {"a forward of a forward", forward("TR2", "Encore.", forward("TR", "Voir.", invoice)),
       "Subject: TR2\nFrom: marie@example.fr\n\nEncore.\n\n"
       "Subject: TR\nFrom: marie@example.fr\n\nVoir.\n\n" +
           invoice_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseResult result = read_mail(c.mail);
    EXPECT_EQ(result.text, c.want);
    EXPECT_EQ(result.metadata["attachments"], ordered_json::parse(R"(["facture.pdf"])"));
    EXPECT_EQ(result.metadata["truncated"], false);
  }
}

TEST(EmlReader, LeavesOutMessagesNestedPastSixteenLevelsAndSaysSo) {
  // Real forwards nest a few levels; each level read copies the text of all
  // the ones inside it, and a reader that follows every level recurses as
  // deep as the file makes it.
  std::string mail = "Subject: L30\r\n\r\nThe innermost.\r\n";
  for (int level = 29; level >= 0; --level)
    mail = forward("L" + std::to_string(level), "Level " + std::to_string(level) + ".", mail);
  const ParseResult result = read_mail(mail);
  EXPECT_TRUE(result.text.starts_with("Subject: L0\nFrom: marie@example.fr\n\nLevel 0.\n\n"));
  EXPECT_NE(result.text.find("Subject: L16\nFrom: marie@example.fr\n\nLevel 16."),
            std::string::npos);
  EXPECT_EQ(result.text.find("L17"), std::string::npos);
  EXPECT_EQ(result.metadata["truncated"], true);
}

TEST(EmlReader, KeepsTheBodyOfAMailWhoseHeadersRunIntoIt) {
  struct Case {
    std::string name;
    std::string mail;
    std::string want;
  };
  const Case cases[] = {
      {"no blank line after the headers",
       "Subject: Notice\r\nFrom: a@example.fr\r\nRent paid in full.\r\nSecond line\r\n",
       "Subject: Notice\nFrom: a@example.fr\n\nRent paid in full.\nSecond line"},
      {"a folded header, then the body", "Subject: Notice\r\n of rent\r\nRent paid.\r\n",
       "Subject: Notice of rent\n\nRent paid."},
      {"line feeds alone and no last one", "Subject: Notice\nRent paid.",
       "Subject: Notice\n\nRent paid."},
      {"a blank line where it belongs", "Subject: Notice\r\n\r\nRent paid.\r\n",
       "Subject: Notice\n\nRent paid."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_mail(c.mail).text, c.want);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
