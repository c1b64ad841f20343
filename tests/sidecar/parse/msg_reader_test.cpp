/*
 * Tests read_msg on compound files that write_compound_file builds from named streams, where the
 * slashes in each name give the storages it sits in. Fixtures nest storages to attach messages to
 * messages, put code page properties in a fixed-property stream, and store bodies as 8-bit,
 * UTF-16LE, HTML or RTF streams. Cases compare the whole text, laid out as Subject, From, To, Date
 * and Attachments lines followed by the body and attached messages' text, along with the subject,
 * attachments, truncated and encrypted metadata. The last two tests point many storages at one
 * shared stream to check the bounds on attached text and on bytes read.
 */
#include "sidecar/parse/msg_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "sidecar/parse/parser_setup.h"
#include "support/document_fixtures.h"
#include "support/mail_fixtures.h"
#include "support/temp_dir.h"

namespace kestrova::sidecar {
namespace {

using nlohmann::ordered_json;
using testing::NamedBytes;
using testing::TempDir;
using testing::utf16le;

// Storage prefixes end in a slash. kAttachment followed by kAttachedMessage is one nesting level,
// and repeating the pair goes one level deeper.
constexpr const char* kAttachment = "__attach_version1.0_#00000000/";
constexpr const char* kAttachedMessage = "__substg1.0_3701000D/";
constexpr uint32_t kClientSubmitTime = 0x00390040;
constexpr uint32_t kMessageCodePage = 0x3FFD0003;
constexpr uint32_t kInternetCodePage = 0x3FDE0003;
constexpr const char* kCompressedRtf = "__substg1.0_10090102";

// The streams of a message whose storage is `at` ("" for the file's own).
NamedBytes message_streams(const std::string& at, const std::string& subject,
                           const std::string& sender, const std::string& body) {
  // Writes subject, sender and body as UTF-16LE streams under `at`; these are what the expected
  // Subject and From lines and body are built from.
  return {{at + "__substg1.0_0037001F", utf16le(subject)},
          {at + "__substg1.0_0C1A001F", utf16le(sender)},
          {at + "__substg1.0_1000001F", utf16le(body)}};
}

NamedBytes joined(std::initializer_list<NamedBytes> lists) {
  NamedBytes all;
  // Keeps each list's order and any repeated names.
  for (const auto& list : lists) all.insert(all.end(), list.begin(), list.end());
  return all;
}

TEST(MsgReader, ReadsMessagesAttachedToAMessageAfterItsBody) {
  const std::string inner = std::string(kAttachment) + kAttachedMessage;
  const std::string innermost = inner + kAttachment + kAttachedMessage;
  const std::string outer_text = "Subject: TR: Facture\nFrom: Marie Dubois\n\nVoir ci-dessous.";
  struct Case {
    std::string name;
    NamedBytes streams;
    std::string want_text;
    std::string want_attachments;  // JSON
  };
  // In the first case, the attachment holding the message has its own name stream, yet neither
  // that name nor the message is listed: only facture.pdf, attached to the inner message, reaches
  // the Attachments line and metadata. The inner message's only date source is the
  // kClientSubmitTime fixed property, so the expected Date line must come from it.
  const Case cases[] = {
      {"a message attached, with its own date and attachment",
       joined({message_streams("", "TR: Facture", "Marie Dubois", "Voir ci-dessous."),
               {{std::string(kAttachment) + "__substg1.0_3001001F", utf16le("Facture 2024-118")}},
               message_streams(inner, "Facture 2024-118", "Comptabilité",
                               "Facture 2024-118 de 2 400,00 € payable avant le 30/04/2024"),
               {{inner + "__properties_version1.0",
                 testing::msg_fixed_properties(24, {{kClientSubmitTime, 133541028000000000}})},
                {inner + kAttachment + "__substg1.0_3707001F", utf16le("facture.pdf")}}}),
       outer_text + "\n\nSubject: Facture 2024-118\nFrom: Comptabilité\n"
                    "Date: Tue, 05 Mar 2024 09:00:00 +0000\nAttachments: facture.pdf\n\n"
                    "Facture 2024-118 de 2 400,00 € payable avant le 30/04/2024",
       R"(["facture.pdf"])"},
      {"a message attached to an attached message",
       joined({message_streams("", "TR: Facture", "Marie Dubois", "Voir ci-dessous."),
               message_streams(inner, "TR: relance", "Li Na", "Deuxième relance."),
               message_streams(innermost, "Facture 2024-118", "Comptabilité", "Montant dû.")}),
       outer_text + "\n\nSubject: TR: relance\nFrom: Li Na\n\nDeuxième relance.\n\n"
                    "Subject: Facture 2024-118\nFrom: Comptabilité\n\nMontant dû.",
       "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_compound_file(dir / "forward.msg", c.streams);
    const ParseResult result = read_msg(dir / "forward.msg");
    EXPECT_EQ(result.text, c.want_text);
    // The subject metadata stays the outer message's, whatever the attached messages say.
    EXPECT_EQ(result.metadata["subject"], "TR: Facture");
    EXPECT_EQ(result.metadata["attachments"], ordered_json::parse(c.want_attachments));
    EXPECT_EQ(result.metadata["truncated"], false);
  }
}

TEST(MsgReader, LeavesOutMessagesNestedPastSixteenLevelsAndSaysSo) {
  NamedBytes streams;
  std::string at;
  // Builds 21 messages: L0 in the file's own storage and Ln n levels down, since `at` grows by one
  // attachment-and-message pair per level. L16 is read and L17 dropped, the same depth as for .eml
  // forwards.
  for (int level = 0; level <= 20; ++level) {
    const std::string name = "L" + std::to_string(level);
    streams = joined({streams, message_streams(at, name, "Li Na", "Level " + name + ".")});
    at += std::string(kAttachment) + kAttachedMessage;
  }
  TempDir dir;
  testing::write_compound_file(dir / "deep.msg", streams);
  const ParseResult result = read_msg(dir / "deep.msg");
  EXPECT_NE(result.text.find("Subject: L16\nFrom: Li Na\n\nLevel L16."), std::string::npos);
  EXPECT_EQ(result.text.find("L17"), std::string::npos);
  EXPECT_EQ(result.metadata["truncated"], true);
}

TEST(MsgReader, ReadsEightBitStringsInTheCodePageTheMessageNames) {
  using testing::encoded;
  struct Case {
    std::string name;
    uint32_t tag;  // of the property naming the code page
    uint32_t code_page;
    const char* charset;  // of its 8-bit strings
    std::string subject, sender, recipient, body;
  };
  // Each case writes its strings in `charset` and states `code_page` under `tag`. The first states
  // 50220 while its bytes are CP932, so the expected text holds only if the reader decodes that
  // page's 8-bit strings as CP932.
  const Case cases[] = {
      {"Japanese, named by its mail encoding", kInternetCodePage, 50220, "CP932",
       "日本語 Non Unicode タイトル", "山田 太郎", "佐藤 花子", "日本語の本文です。"},
      {"Chinese", kMessageCodePage, 936, "GBK", "发票 2024-118", "李娜", "王芳", "请查收附件。"},
      {"Korean", kMessageCodePage, 949, "CP949", "한국어 제목", "김민준", "이서연", "첨부 파일"},
      {"Cyrillic", kMessageCodePage, 1251, "CP1251", "Счёт на оплату", "Иван Петров",
       "Анна Смирнова", "Оплатить до 30 апреля."},
      {"Greek", kInternetCodePage, 1253, "CP1253", "Τιμολόγιο", "Γιώργος", "Μαρία", "Πληρωμή."},
  };
  constexpr const char* kRecipient = "__recip_version1.0_#00000000/";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The recipient stream sits in the first recipient storage and yields the To line after From.
    testing::write_compound_file(
        dir / "m.msg",
        {{"__properties_version1.0", testing::msg_fixed_properties(32, {{c.tag, c.code_page}})},
         {"__substg1.0_0037001E", encoded(c.subject, c.charset)},
         {"__substg1.0_0C1A001E", encoded(c.sender, c.charset)},
         {"__substg1.0_1000001E", encoded(c.body, c.charset)},
         {std::string(kRecipient) + "__substg1.0_3001001E", encoded(c.recipient, c.charset)}});
    const ParseResult result = read_msg(dir / "m.msg");
    EXPECT_EQ(result.text, "Subject: " + c.subject + "\nFrom: " + c.sender +
                               "\nTo: " + c.recipient + "\n\n" + c.body);
  }
}

TEST(MsgReader, ReadsAnHtmlBodyInTheCodePageTheMessageStatesOrItsOwn) {
  using testing::encoded;
  const auto page = [](const std::string& head) {
    return "<html><head>" + head + "</head><body><p>HTML автоматически</p></body></html>";
  };
  const std::string meta_1251 =
      "<meta http-equiv=Content-Type content=\"text/html; charset=windows-1251\">";
  struct Case {
    std::string name;
    std::vector<std::pair<uint32_t, uint64_t>> code_pages;
    std::string html;
    std::string want_body;
  };
  // The third case states no code page, so the meta charset inside the page decides. In the
  // fourth, the strings' page is 1251 but the body sent is stated as 65001 and written as UTF-8,
  // so the sent body's page must win for the HTML. The last body is 7-bit with escape sequences
  // that must decode as the expected Japanese.
  const Case cases[] = {
      {"the code page of the body sent",
       {{kInternetCodePage, 1251}},
       encoded(page(""), "CP1251"),
       "HTML автоматически"},
      {"the code page of the message's strings",
       {{kMessageCodePage, 1251}},
       encoded(page(""), "CP1251"),
       "HTML автоматически"},
      {"none stated, the page's own meta charset",
       {},
       encoded(page(meta_1251), "CP1251"),
       "HTML автоматически"},
      {"UTF-8 sent from a Cyrillic Outlook",
       {{kMessageCodePage, 1251}, {kInternetCodePage, 65001}},
       page(""),
       "HTML автоматически"},
      {"Japanese sent in 7 bits",
       {{kInternetCodePage, 50220}},
       "<p>\x1B$B$9$_$^$;$s!#\x1B(B</p>",
       "すみません。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_compound_file(dir / "m.msg", {{"__properties_version1.0",
                                                  testing::msg_fixed_properties(32, c.code_pages)},
                                                 {"__substg1.0_0037001F", utf16le("Rappel")},
                                                 {"__substg1.0_10130102", c.html}});
    // No sender stream is written, so no From line appears.
    EXPECT_EQ(read_msg(dir / "m.msg").text, "Subject: Rappel\n\n" + c.want_body);
  }
}

TEST(MsgReader, ReadsABodyKeptOnlyAsCompressedRtf) {
  using testing::compressed_rtf;
  const std::string letter =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard Bonjour,\\par "
      "Veuillez trouver la quittance de mars.\\par Loyer\\tab 900 \\'80\\par}";
  // \tab gives a tab, \par a line break, and \'80 under \ansicpg1252 the euro sign the text ends
  // with; the font table's contents are dropped.
  const std::string letter_text = "Bonjour,\nVeuillez trouver la quittance de mars.\nLoyer\t900 €";
  struct Case {
    std::string name;
    std::string stream;
    std::string want_body;
  };
  // The body must be the same whether the stream is compressed or stored. RTF wrapping HTML is
  // read through its htmltag groups, so the two p elements give a blank line. The Cyrillic case
  // reads its \' escapes in the \ansicpg1251 code page.
  const Case cases[] = {
      {"compressed", compressed_rtf(letter), letter_text},
      {"stored uncompressed", testing::stored_rtf(letter), letter_text},
      {"encapsulating HTML",
       compressed_rtf("{\\rtf1\\ansi\\fromhtml1 {\\*\\htmltag64 <p>}Bonjour,{\\*\\htmltag72 </p>}"
                      "\\htmlrtf\\par\\htmlrtf0 {\\*\\htmltag64 <p>}Quittance de mars"
                      "{\\*\\htmltag72 </p>}}"),
       "Bonjour,\n\nQuittance de mars"},
      {"in a Cyrillic code page",
       compressed_rtf("{\\rtf1\\ansi\\ansicpg1251 \\'d1\\'f7\\'b8\\'f2 \\'b9 5}"), "Счёт № 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_compound_file(dir / "m.msg", {{"__substg1.0_0037001F", utf16le("Quittance")},
                                                 {kCompressedRtf, c.stream}});
    const ParseResult result = read_msg(dir / "m.msg");
    EXPECT_EQ(result.text, "Subject: Quittance\n\n" + c.want_body);
    EXPECT_EQ(result.metadata["truncated"], false);
  }
}

TEST(MsgReader, AnswersWithWhatADamagedRtfBodyHolds) {
  const std::string rtf =
      "{\\rtf1\\ansi\\pard Premier paragraphe de la lettre.\\par Second paragraphe.\\par}";
  std::string damaged = testing::compressed_rtf(rtf);
  damaged[damaged.size() - 3] ^= 0x40;
  struct Case {
    std::string name;
    std::string stream;
    std::string want_text;
    bool want_truncated;
  };
  // A stream cut after 40 bytes yields the text decompressed so far and sets truncated. A stream
  // with one bit flipped near its end, or one made of repeated bytes, yields no body at all and
  // does not set truncated.
  const Case cases[] = {
      {"cut short: its start, said to be cut", testing::compressed_rtf(rtf).substr(0, 40),
       "Subject: Lettre\n\nPremier", true},
      {"a byte changed: headers only", damaged, "Subject: Lettre", false},
      {"garbage", std::string(64, '\xA5'), "Subject: Lettre", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_compound_file(
        dir / "m.msg", {{"__substg1.0_0037001F", utf16le("Lettre")}, {kCompressedRtf, c.stream}});
    const ParseResult result = read_msg(dir / "m.msg");
    EXPECT_TRUE(result.text.starts_with(c.want_text)) << result.text;
    // In each case the text stays shorter than the headers plus the whole RTF source, so raw RTF
    // is not passed through as the body.
    EXPECT_LT(result.text.size(), std::string("Subject: Lettre\n\n").size() + rtf.size());
    EXPECT_EQ(result.metadata["truncated"], c.want_truncated);
  }
}

TEST(MsgReader, OpensTheSmimeMessageOutlookKeepsAsAnAttachment) {
  // The signed content is a MIME entity, read by the parsers initialize_parsers sets up, as for
  // .eml files.
  initialize_parsers();
  const std::string entity =
      "Content-Type: multipart/mixed; boundary=\"in\"\r\n\r\n"
      "--in\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nMontant : 2 400,00 €\r\n"
      "--in\r\nContent-Type: application/pdf\r\n"
      "Content-Disposition: attachment; filename=\"facture.pdf\"\r\n\r\n%PDF-1.4\r\n--in--\r\n";
  const std::string multipart_signed =
      "Content-Type: multipart/signed; protocol=\"application/pkcs7-signature\"; "
      "micalg=sha-256; boundary=\"s\"\r\n\r\n--s\r\n" +
      entity +
      "\r\n--s\r\nContent-Type: application/pkcs7-signature; name=\"smime.p7s\"\r\n"
      "Content-Disposition: attachment; filename=\"smime.p7s\"\r\n\r\nMIAG\r\n--s--\r\n";
  struct Case {
    std::string name;
    std::string message_class;
    std::string body;  // the message's own
    std::string attachment;
    std::string want_text;
    std::string want_attachments;  // JSON
    bool want_encrypted;
  };
  // The message class decides the handling. IPM.Note.SMIME opens the opaque signed content, or,
  // when it is enveloped, gives no body and sets encrypted. The MultipartSigned class reads the
  // signed entity and lists its smime.p7s; when the message also keeps the same body, the text
  // still holds it once. Under IPM.Note, smime.p7m stays a plain listed file.
  const Case cases[] = {
      {"opaque signed", "IPM.Note.SMIME", "", testing::opaque_signed_cms(entity),
       "\nAttachments: facture.pdf\n\nMontant : 2 400,00 €", R"(["facture.pdf"])", false},
      {"multipart/signed, the body also kept as the message's", "IPM.Note.SMIME.MultipartSigned",
       "Montant : 2 400,00 €", multipart_signed,
       "\nAttachments: facture.pdf, smime.p7s\n\nMontant : 2 400,00 €",
       R"(["facture.pdf","smime.p7s"])", false},
      {"multipart/signed alone", "IPM.Note.SMIME.MultipartSigned", "", multipart_signed,
       "\nAttachments: facture.pdf, smime.p7s\n\nMontant : 2 400,00 €",
       R"(["facture.pdf","smime.p7s"])", false},
      {"encrypted", "IPM.Note.SMIME", "", testing::enveloped_cms(entity), "", "[]", true},
      {"an ordinary message's smime.p7m stays a file", "IPM.Note", "",
       testing::opaque_signed_cms(entity), "\nAttachments: smime.p7m", R"(["smime.p7m"])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Stream prefix inside the first attachment; the three streams below give the attachment's
    // name, MIME type and content.
    const std::string at = std::string(kAttachment) + "__substg1.0_";
    TempDir dir;
    testing::write_compound_file(dir / "m.msg",
                                 {{"__substg1.0_0037001F", utf16le("Facture")},
                                  {"__substg1.0_001A001F", utf16le(c.message_class)},
                                  {"__substg1.0_1000001F", utf16le(c.body)},
                                  {at + "3707001F", utf16le("smime.p7m")},
                                  {at + "370E001F", utf16le("application/pkcs7-mime")},
                                  {at + "37010102", c.attachment}});
    const ParseResult result = read_msg(dir / "m.msg");
    EXPECT_EQ(result.text, "Subject: Facture" + c.want_text);
    EXPECT_EQ(result.metadata["attachments"], ordered_json::parse(c.want_attachments));
    EXPECT_EQ(result.metadata["encrypted"], c.want_encrypted);
  }
}

// A message with `count` messages attached, each holding `stream`: the
// first with `bytes`, the others one byte that the file then points at them.
ParseResult read_message_sharing_one_stream(int count, const std::string& stream,
                                            const std::string& bytes) {
  NamedBytes streams = message_streams("", "Relances", "Marie Dubois", "Voir les relances.");
  for (int i = 0; i < count; ++i) {
    char storage[64];
    // The prefix is 21 characters, the index 8 hex digits for these counts and kAttachedMessage
    // 21, so the name fits the 64-byte buffer. %08X numbers storages the way the stream names do.
    std::snprintf(storage, sizeof storage, "__attach_version1.0_#%08X/%s", i, kAttachedMessage);
    streams.push_back({std::string(storage) + "__substg1.0_0037001F", utf16le("Relance")});
    // Every storage after the first holds a one-byte placeholder, so each attached message reads
    // the full stream only through the sharing.
    streams.push_back({std::string(storage) + stream, i == 0 ? bytes : "x"});
  }
  initialize_parsers();
  TempDir dir;
  testing::write_compound_file(dir / "m.msg", streams);
  testing::share_compound_stream(dir / "m.msg", stream);
  return read_msg(dir / "m.msg");
}

constexpr const char* kOwnText = "Subject: Relances\nFrom: Marie Dubois\n\nVoir les relances.";

TEST(MsgReader, CountsTheTextOfAttachedMessagesAgainstTheMailsBudget) {
  // About 1 MiB of HTML shared by 40 attached messages would be about 40 MiB of text if read whole
  // each time. The test allows at most kAttachedTextBytes plus 1 MiB.
  std::string words;
  while (words.size() < (size_t{1} << 20)) words += "Deuxième relance avant mise en demeure. ";
  const ParseResult result =
      read_message_sharing_one_stream(40, "__substg1.0_10130102", "<p>" + words + "</p>");
  EXPECT_TRUE(result.text.starts_with(kOwnText)) << result.text.substr(0, 200);
  EXPECT_NE(result.text.find("mise en demeure"), std::string::npos);
  EXPECT_LE(result.text.size(), kAttachedTextBytes + (size_t{1} << 20));
  EXPECT_EQ(result.metadata["truncated"], true);
}

// Every attached message's transport headers are the same 4 MB: read each
// time, they would add up to gigabytes from a file of a few.
TEST(MsgReader, StopsReadingStreamsPastTheFilesReadBoundAndSaysSo) {
  // At least 2 MiB of ASCII, which UTF-16LE doubles to about 4 MiB per stream, shared by 80
  // attached messages. The test checks only that the message's own text comes first and that
  // truncated is set.
  std::string headers;
  while (headers.size() < (size_t{2} << 20)) headers += "Received: from relay.example.fr\r\n";
  const ParseResult result =
      read_message_sharing_one_stream(80, "__substg1.0_007D001F", utf16le(headers));
  EXPECT_TRUE(result.text.starts_with(kOwnText)) << result.text.substr(0, 200);
  EXPECT_EQ(result.metadata["truncated"], true);
}

}  // namespace
}  // namespace kestrova::sidecar
