/*
 * Tests read_eml by writing each mail's raw bytes to a temporary m.eml through read_mail, then
 * comparing the whole ParseResult text and its attachments, truncated and encrypted metadata. The
 * helpers build forwards, nested multiparts, TNEF streams for winmail.dat and S/MIME parts, so a
 * case can be composed from others, as a forward of a forward is. Expected texts share one shape:
 * Subject, From, optional Date and Attachments lines, then a blank line and the body where one is
 * read, then the text of readable attachments and attached messages, each after a blank line.
 * initialize_parsers runs before every read_eml call, both in read_mail and in the memory test.
 */
#include "sidecar/parse/eml_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "sidecar/parse/parser_setup.h"
#include "support/bounded_memory.h"
#include "support/document_fixtures.h"
#include "support/mail_fixtures.h"
#include "support/temp_dir.h"

namespace kestrova::sidecar {
namespace {

using nlohmann::ordered_json;
using testing::attributes_of;
using testing::mail_of_one_part;
using testing::TempDir;
using testing::tnef_attachment;
using testing::winmail_part;

// The temporary directory is destroyed only when the function returns, so the file still exists
// for the whole read_eml call.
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
  // The subject doubles as the boundary, so nesting forwards with distinct subjects, such as TR2
  // around TR, keeps each level's delimiter lines apart; reusing a subject inside itself would let
  // the inner delimiter close the outer part. The attached message goes in unchanged, with no
  // transfer encoding, after the rfc822 part's headers.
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
  // The layout the reader gives the attached invoice: Subject before From although the source
  // lists From first, CRLF turned into LF, the PDF named on an Attachments line but not read, and
  // the text part as the body.
  const std::string invoice_text =
      "Subject: Facture 2024-118\nFrom: Comptabilite <compta@fournisseur.fr>\n"
      "Date: Tue, 05 Mar 2024 10:00:00 +0100\nAttachments: facture.pdf\n\n"
      "Montant : 2 400,00 €";
  struct Case {
    std::string name;
    std::string mail;
    std::string want;
  };
  // Neither case expects an Attachments line for the forwarding mails, so a message/rfc822 part is
  // read into the text rather than listed as forwarded.eml. The two-level case checks that the
  // inner forward's own headers and body come between the outer body and the invoice.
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
    // Names are gathered from every nesting level into one list, so the invoice's PDF shows up
    // once even when it sits two forwards deep.
    EXPECT_EQ(result.metadata["attachments"], ordered_json::parse(R"(["facture.pdf"])"));
    EXPECT_EQ(result.metadata["truncated"], false);
  }
}

TEST(EmlReader, LeavesOutMessagesNestedPastSixteenLevelsAndSaysSo) {
  // Real forwards nest a few levels; each level read copies the text of all
  // the ones inside it, and a reader that follows every level recurses as
  // deep as the file makes it.
  std::string mail = "Subject: L30\r\n\r\nThe innermost.\r\n";
  // Thirty wrappers are built inside out around the innermost L30, which leaves L0 outermost and
  // message Ln n levels below it. The assertions expect L16 read and L17 missing, so the cut falls
  // after sixteen levels beneath the top mail.
  for (int level = 29; level >= 0; --level)
    mail = forward("L" + std::to_string(level), "Level " + std::to_string(level) + ".", mail);
  const ParseResult result = read_mail(mail);
  EXPECT_TRUE(result.text.starts_with("Subject: L0\nFrom: marie@example.fr\n\nLevel 0.\n\n"));
  EXPECT_NE(result.text.find("Subject: L16\nFrom: marie@example.fr\n\nLevel 16."),
            std::string::npos);
  // L17 appears only in that level's subject and boundary, since its body reads Level 17., so its
  // absence shows that the whole level and everything inside it were left out.
  EXPECT_EQ(result.text.find("L17"), std::string::npos);
  EXPECT_EQ(result.metadata["truncated"], true);
}

// A mail whose one text part lies inside `levels` multiparts, each the only
// part of the one around it.
std::string mail_nesting_parts(int levels) {
  // Built inside out: the loop wraps from `levels` down to 1, so with levels 2 the b2 multipart
  // sits inside the b1 one, and each boundary is distinct.
  std::string entity = "Content-Type: text/plain\r\n\r\nThe innermost.\r\n";
  for (int level = levels; level > 0; --level) {
    const std::string boundary = "b" + std::to_string(level);
    entity = "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n--" + boundary +
             "\r\n" + entity + "\r\n--" + boundary + "--\r\n";
  }
  return "From: marie@example.fr\r\nSubject: Nested\r\nMIME-Version: 1.0\r\n" + entity;
}

TEST(EmlReader, SaysSoWhenPartsNestedPastTheReadersBoundAreLeftOut) {
  struct Case {
    int levels;
    bool want_body;
  };
  // The two cases only pin the reader's part-nesting bound between them: 50 levels must still
  // reach the text, while 1100 must lose it and set truncated.
  for (const Case c : {Case{50, true}, Case{1100, false}}) {
    SCOPED_TRACE(c.levels);
    const ParseResult result = read_mail(mail_nesting_parts(c.levels));
    // Prints the text on failure so a wrong cut point can be seen.
    EXPECT_EQ(result.text.ends_with("The innermost."), c.want_body) << result.text;
    EXPECT_EQ(result.metadata["truncated"], !c.want_body);
  }
}

TEST(EmlReader, KeepsTheBodyOfAMailWhoseHeadersRunIntoIt) {
  struct Case {
    std::string name;
    std::string mail;
    std::string want;
  };
  // The first line that lacks a header's shape starts the body even with no blank line before it.
  // A line starting with a space continues the previous header and is joined by one space, as
  // Notice of rent shows. Each output has a blank line between headers and body and no trailing
  // line break.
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

TEST(EmlReader, ReadsJapaneseAndKoreanBodiesInTheCharsetTheyDeclare) {
  // The body bytes are CP949 while the parts declare ks_c_5601-1987, so the expected text holds
  // only if that label decodes as CP949.
  const std::string korean = testing::encoded("스티해 견적서를 보내드립니다.", "CP949");
  struct Case {
    std::string name;
    std::string part;
    std::string want_body;
  };
  // The first body is 7-bit bytes with escape sequences switching character sets, so only a
  // decoder for the declared charset yields the expected Japanese. The HTML case also goes through
  // markup removal, which leaves only the paragraph text.
  const Case cases[] = {
      {"ISO-2022-JP, all in 7 bits",
       "Content-Type: text/plain; charset=ISO-2022-JP\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
       "\x1B$B$9$_$^$;$s!#\x1B(B\r\n",
       "すみません。"},
      {"Korean under Outlook's label",
       "Content-Type: text/plain; charset=\"ks_c_5601-1987\"\r\n"
       "Content-Transfer-Encoding: base64\r\n\r\n" +
           testing::mime_base64(korean),
       "스티해 견적서를 보내드립니다."},
      {"Korean HTML under Outlook's label",
       "Content-Type: text/html; charset=ks_c_5601-1987\r\n"
       "Content-Transfer-Encoding: base64\r\n\r\n" +
           testing::mime_base64("<html><body><p>" + korean + "</p></body></html>"),
       "스티해 견적서를 보내드립니다."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // mail_of_one_part supplies the Subject and From that every expected text here starts with.
    EXPECT_EQ(read_mail(mail_of_one_part(c.part)).text,
              "Subject: Constitution\nFrom: marie@example.fr\n\n" + c.want_body);
  }
}

// TNEF attributes: of the message (level 1) and of its attachments (level 2).
constexpr uint32_t kTnefBody = 0x0002800C;
constexpr uint32_t kTnefMessageProperties = 0x00069003;
constexpr uint32_t kTnefOemCodePage = 0x00069007;
constexpr uint32_t kTnefAttachmentStart = 0x00069002;
constexpr uint32_t kTnefAttachmentTitle = 0x00018010;
constexpr uint32_t kTnefAttachmentProperties = 0x00069005;

// Used both as a body and as an attachment's content, so expected texts can be built by joining it
// with fixed separators.
const std::string kPreamble =
    "The Conventions of a number of the States, having at the time of their adopting the "
    "Constitution, expressed a desire...";

TEST(EmlReader, ReadsTheBodyAndFilesOutlookPackedIntoWinmailDat) {
  using testing::MapiProperty;
  // Written as UTF-16LE bytes, it must come back as UTF-8 with its dash intact, in both the text
  // and the metadata.
  const std::string long_name = testing::utf16le("Bill of Rights — amendments.docx");
  struct Case {
    std::string name;
    std::string tnef;
    std::string want_listed;  // the line of the files' names
    std::string want_body;
    std::string want_attachments;  // JSON
  };
  // Expected text is the headers, then want_listed, then a line break, then the body. When
  // want_listed ends in a line break this gives a blank line; when it is empty, From is followed
  // directly by the blank line. In the first case the body's one byte past ASCII must come out as
  // the character the expected text shows, which needs kTnefOemCodePage's code page;
  // preamble.txt's content follows the body while articles.pdf is only named. In the second case
  // the long-name properties replace the short titles and the compressed RTF body becomes plain
  // text. In the HTML case the code page property comes after the body, so the reader has to take
  // every property before decoding.
  const Case cases[] = {
      {"a plain body in the OEM code page, files named by their titles",
       testing::tnef(
           attributes_of({{{1, kTnefOemCodePage, testing::mapi_long(1252) + testing::mapi_long(0)},
                           {1, kTnefBody, kPreamble + " Article the first\xA7."}},
                          tnef_attachment("preamble.txt", kPreamble),
                          tnef_attachment("articles.pdf", "%PDF-1.4")})),
       "Attachments: preamble.txt, articles.pdf\n",
       kPreamble + " Article the first§.\n\n" + kPreamble, R"(["preamble.txt","articles.pdf"])"},
      {"a compressed RTF body in the message's properties, long file names",
       testing::tnef(attributes_of(
           {{{1, kTnefMessageProperties,
              testing::mapi_properties(
                  {{0x0003, 0x3FFD, testing::mapi_long(1252)},
                   {0x0102, 0x1009,
                    testing::compressed_rtf("{\\rtf1\\ansi\\pard " + kPreamble + "\\par}")}})}},
            tnef_attachment(
                "PREAMB~1.TXT", "We the People",
                testing::mapi_properties({{0x001F, 0x3707, testing::utf16le("preamble.txt")}})),
            tnef_attachment("BILLOF~1.DOC", "PK",
                            testing::mapi_properties({{0x001F, 0x3707, long_name}}))})),
       "Attachments: preamble.txt, Bill of Rights — amendments.docx\n",
       kPreamble + "\n\nWe the People", R"(["preamble.txt","Bill of Rights — amendments.docx"])"},
      {"an HTML body in the code page the message states for it",
       testing::tnef({{1, kTnefMessageProperties,
                       testing::mapi_properties(
                           {{0x0102, 0x1013,
                             testing::encoded("<html><body><p>HTML автоматически</p></body></html>",
                                              "CP1251")},
                            {0x0003, 0x3FDE, testing::mapi_long(1251)}})}}),
       "", "HTML автоматически", "[]"},
      {"a plain body in a Cyrillic code page's properties",
       testing::tnef({{1, kTnefMessageProperties,
                       testing::mapi_properties(
                           {{0x001E, 0x1000, testing::encoded("Счёт на оплату", "CP1251")},
                            {0x0003, 0x3FDE, testing::mapi_long(1251)}})}}),
       "", "Счёт на оплату", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseResult result = read_mail(mail_of_one_part(winmail_part(c.tnef)));
    EXPECT_EQ(result.text, "Subject: Constitution\nFrom: marie@example.fr\n" + c.want_listed +
                               "\n" + c.want_body);
    EXPECT_EQ(result.metadata["attachments"], ordered_json::parse(c.want_attachments));
    EXPECT_EQ(result.metadata["truncated"], false);
  }
}

TEST(EmlReader, KeepsWhatAWinmailDatWhoseLengthsLieHolds) {
  const std::string body = testing::tnef({{1, kTnefBody, kPreamble}});
  // Only `body` keeps its first six bytes; the other streams drop theirs so their attributes carry
  // on after body's as one stream.
  const std::string first = testing::tnef(tnef_attachment("first.txt", "one")).substr(6);
  std::string longer = testing::tnef(tnef_attachment("second.txt", "two")).substr(6);
  longer[8] = '\x7F';  // the length of the start attribute, far past the end
  std::string wrong_sum = first;
  // Flipping the low bit of the last byte leaves every length intact but breaks the stated
  // checksum.
  wrong_sum[wrong_sum.size() - 1] ^= 1;
  // An empty property list whose leading four bytes, the count, are replaced by one the empty list
  // cannot hold.
  const std::string lying_count =
      testing::tnef({{1, kTnefMessageProperties,
                      std::string("\xFF\xFF\xFF\x0F", 4) + testing::mapi_properties({}).substr(4)}})
          .substr(6);
  const std::string kept = "\n\n" + kPreamble;
  struct Case {
    std::string name;
    std::string tnef;
    std::string want_body;
    std::string want_attachments;  // JSON
    bool want_truncated;
  };
  // Attributes read before the damage keep their text, so first.txt's one follows the body while
  // second.txt is lost. An attachment whose checksum fails is still named, but its content is
  // dropped. A bad property count keeps the body but loses the list. A part that is not TNEF is
  // listed as winmail.dat, with no body and no truncation.
  const Case cases[] = {
      {"an attribute longer than the file", body + first + longer,
       "\nAttachments: first.txt" + kept + "\n\none", R"(["first.txt"])", true},
      {"a checksum that does not match", body + wrong_sum, "\nAttachments: first.txt" + kept,
       R"(["first.txt"])", true},
      {"more properties counted than the list holds", body + lying_count, kept, "[]", true},
      {"no TNEF at all", "MZ\x90\x00 not a winmail", "\nAttachments: winmail.dat",
       R"(["winmail.dat"])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ParseResult result = read_mail(mail_of_one_part(winmail_part(c.tnef)));
    const std::string headers = "Subject: Constitution\nFrom: marie@example.fr";
    EXPECT_EQ(result.text, headers + c.want_body);
    EXPECT_EQ(result.metadata["attachments"], ordered_json::parse(c.want_attachments));
    EXPECT_EQ(result.metadata["truncated"], c.want_truncated);
  }
}

// The interface an embedded message's object names before its TNEF stream (IMessage).
const std::string kMessageInterface(
    "\x07\x03\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);

// An attachment that is a whole message Outlook embedded: attach method 5,
// its object the message's own TNEF stream.
std::vector<testing::TnefAttribute> tnef_embedded_message(const std::string& title,
                                                          const std::string& message_tnef) {
  // Fourteen zero bytes fill the start attribute and the title ends in a NUL. The object
  // property's bytes are the 16-byte interface id followed directly by the nested stream, so the
  // embedded message starts right after those 16 bytes.
  return {{2, kTnefAttachmentStart, std::string(14, '\0')},
          {2, kTnefAttachmentTitle, title + '\0'},
          {2, kTnefAttachmentProperties,
           testing::mapi_properties({{0x0003, 0x3705, testing::mapi_long(5)},
                                     {0x000D, 0x3701, kMessageInterface + message_tnef}})}};
}

// An embedded message's TNEF: its headers and plain body as MAPI properties, then `attachments`.
std::string tnef_message(const std::string& subject, const std::string& sender,
                         const std::string& body,
                         const std::vector<testing::TnefAttribute>& attachments = {}) {
  // The message's properties come first, then any attachments' attributes in the order given.
  std::vector<testing::TnefAttribute> attributes = {
      {1, kTnefMessageProperties,
       testing::mapi_properties({{0x001F, 0x0037, testing::utf16le(subject)},
                                 {0x001F, 0x0C1A, testing::utf16le(sender)},
                                 {0x001F, 0x1000, testing::utf16le(body)}})}};
  attributes.insert(attributes.end(), attachments.begin(), attachments.end());
  return testing::tnef(attributes);
}

TEST(EmlReader, ReadsTheTextOfFilesAndMessagesInWinmailDat) {
  const std::string minutes = testing::encoded("Протокол собрания: бюджет утверждён.", "CP1251");
  const std::string forwarded_eml =
      "From: archives@example.org\r\nSubject: Ratification\r\n\r\n"
      "Nine States shall be sufficient.\r\n";
  // The outer body is UTF-16LE, but minutes.txt holds CP1251 bytes and must come out in the
  // expected Cyrillic, so 8-bit attachment text is read in the code page the message's properties
  // state.
  const std::string tnef = testing::tnef(attributes_of(
      {{{1, kTnefMessageProperties,
         testing::mapi_properties({{0x0003, 0x3FFD, testing::mapi_long(1251)},
                                   {0x001F, 0x1000, testing::utf16le(kPreamble)}})}},
       tnef_attachment("minutes.txt", minutes),
       tnef_embedded_message(
           "Amendments", tnef_message("Amendments", "James Madison", "Congress shall make no law.",
                                      tnef_attachment("articles.txt", "Article the second."))),
       tnef_attachment("ratification.eml", forwarded_eml),
       tnef_attachment("seal.pdf", "%PDF-1.4 Secret words")}));
  const ParseResult result = read_mail(mail_of_one_part(winmail_part(tnef)));
  // The text runs: outer body, each attachment's text in stream order, and an embedded message as
  // its own block with its own Attachments line. The embedded message is neither on the outer
  // Attachments line nor in the metadata; instead the metadata inserts articles.txt at the
  // embedded message's place. seal.pdf is only named, so its words never reach the text.
  EXPECT_EQ(result.text,
            "Subject: Constitution\nFrom: marie@example.fr\n"
            "Attachments: minutes.txt, ratification.eml, seal.pdf\n\n" +
                kPreamble +
                "\n\nПротокол собрания: бюджет утверждён.\n\n"
                "Subject: Amendments\nFrom: James Madison\nAttachments: articles.txt\n\n"
                "Congress shall make no law.\n\n"
                "Article the second.\n\n"
                "Subject: Ratification\nFrom: archives@example.org\n\n"
                "Nine States shall be sufficient.");
  EXPECT_EQ(result.metadata["attachments"],
            ordered_json::parse(R"(["minutes.txt","articles.txt","ratification.eml","seal.pdf"])"));
  EXPECT_EQ(result.metadata["truncated"], false);
}

TEST(EmlReader, LeavesOutMessagesEmbeddedInWinmailDatPastSixteenLevels) {
  // Built inside out as in the mail test, with L0 outermost and Ln n messages deep; the same
  // sixteen-level cut applies to messages embedded in TNEF.
  std::string tnef = tnef_message("L30", "Li Na", "The innermost.");
  for (int level = 29; level >= 0; --level) {
    const std::string name = "L" + std::to_string(level);
    tnef = tnef_message(name, "Li Na", "Level " + name + ".", tnef_embedded_message(name, tnef));
  }
  const ParseResult result = read_mail(mail_of_one_part(winmail_part(tnef)));
  EXPECT_NE(result.text.find("Subject: L16\nFrom: Li Na\n\nLevel L16."), std::string::npos);
  EXPECT_EQ(result.text.find("L17"), std::string::npos);
  EXPECT_EQ(result.metadata["truncated"], true);
}

// Each level read holds only views of the stream around it: a scan in a
// message embedded sixteen deep is not copied once per level.
TEST(EmlReader, ReadsAWinmailDatNestedManyLevelsDeepWithoutCopyingItPerLevel) {
  // An 8 MiB scan inside 17 messages. The 48 MiB bound leaves room for the decoded stream and its
  // structure, but not for sixteen more copies, which would be 128 MiB.
  constexpr size_t kScanBytes = size_t{8} << 20;
  std::string tnef = tnef_message("L16", "Li Na", "The innermost.",
                                  tnef_attachment("scan.pdf", std::string(kScanBytes, 'x')));
  for (int level = 15; level >= 0; --level) {
    const std::string name = "L" + std::to_string(level);
    tnef = tnef_message(name, "Li Na", "Level " + name + ".", tnef_embedded_message(name, tnef));
  }
  // Setup and the file are done before the measured call, and the fixture's own copy of the stream
  // is released, so only the read itself counts against the bound.
  initialize_parsers();
  TempDir dir;
  testing::write_file(dir / "m.eml", mail_of_one_part(winmail_part(tnef)));
  tnef.clear();
  tnef.shrink_to_fit();
  // The decoded winmail.dat and the mail's structure, with room to spare;
  // a copy per level would be sixteen scans more.
  EXPECT_TRUE(testing::runs_within_memory(6 * kScanBytes, [&] {
    const ParseResult result = read_eml(dir / "m.eml");
    // The lambda also checks that the innermost body and the scan's name came through, so the
    // small footprint is that of a complete read.
    return result.text.find("The innermost.") != std::string::npos &&
           result.metadata["attachments"] == ordered_json::array({"scan.pdf"});
  }));
}

std::string smime_part(const std::string& smime_type, const std::string& der) {
  // The part is named smime.p7m, the name the cases expect listed when its content cannot be
  // opened.
  return "Content-Type: application/pkcs7-mime; smime-type=" + smime_type +
         "; name=\"smime.p7m\"\r\nContent-Disposition: attachment; filename=\"smime.p7m\"\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
         testing::mime_base64(der);
}

// The content carried inside the signed and enveloped structures; its text part and PDF are what a
// successful unwrap must yield.
const std::string kSignedEntity =
    "Content-Type: multipart/mixed; boundary=\"in\"\r\n\r\n"
    "--in\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nMontant : 2 400,00 €\r\n"
    "--in\r\nContent-Type: application/pdf\r\n"
    "Content-Disposition: attachment; filename=\"facture.pdf\"\r\n\r\n%PDF-1.4\r\n--in--\r\n";

TEST(EmlReader, ReadsTheMessageInsideAnSmimeSignatureAndSaysWhenItIsEncrypted) {
  struct Case {
    std::string name;
    std::string part;
    std::string want_body;
    std::string want_attachments;  // JSON
    bool want_encrypted;
  };
  // An opened signature replaces smime.p7m with the inner entity's text and files. An enveloped
  // one gives no body and no files and sets encrypted. Content that does not parse, whether 300
  // bytes of 0x30 or a signature cut at 400 bytes, falls back to listing smime.p7m with encrypted
  // false.
  const Case cases[] = {
      {"signed, the message inside",
       smime_part("signed-data", testing::opaque_signed_cms(kSignedEntity)),
       "\nAttachments: facture.pdf\n\nMontant : 2 400,00 €", R"(["facture.pdf"])", false},
      {"encrypted", smime_part("enveloped-data", testing::enveloped_cms(kSignedEntity)), "", "[]",
       true},
      {"garbage said to be signed", smime_part("signed-data", std::string(300, '\x30')),
       "\nAttachments: smime.p7m", R"(["smime.p7m"])", false},
      {"a signature cut in half",
       smime_part("signed-data", testing::opaque_signed_cms(kSignedEntity).substr(0, 400)),
       "\nAttachments: smime.p7m", R"(["smime.p7m"])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string mail =
        "From: marie@example.fr\r\nSubject: Facture\r\nMIME-Version: 1.0\r\n" + c.part;
    const ParseResult result = read_mail(mail);
    // The encrypted case has an empty want_body, so its text ends right after From, with no blank
    // line.
    EXPECT_EQ(result.text, "Subject: Facture\nFrom: marie@example.fr" + c.want_body);
    EXPECT_EQ(result.metadata["attachments"], ordered_json::parse(c.want_attachments));
    EXPECT_EQ(result.metadata["encrypted"], c.want_encrypted);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
