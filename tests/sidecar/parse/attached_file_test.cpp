/*
 * Checks that a mail's attached files are listed by name in its metadata and that any text read
 * from them follows the mail body, in three mail formats. Each builder writes a mail holding kBody
 * and the given files into a temporary directory, calls initialize_parsers, and reads it back with
 * read_eml or read_msg, so every case goes through a real file. kFormats pairs each builder with a
 * name, and most tests loop over it so that one list of cases is checked in every format, with a
 * SCOPED_TRACE naming the format. The last tests use msg_with alone to check the line of names, an
 * attachment too large to read, and the text budget shared by all attachments.
 */
#include "sidecar/parse/attached_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>

#include "sidecar/parse/eml_reader.h"
#include "sidecar/parse/msg_reader.h"
#include "sidecar/parse/parser_setup.h"
#include "support/document_fixtures.h"
#include "support/mail_fixtures.h"
#include "support/temp_dir.h"

namespace kestrova::sidecar {
namespace {

using nlohmann::ordered_json;
using testing::TempDir;
using testing::utf16le;

// One attached file: the name and MIME type that each builder writes into the mail's headers or
// properties, and the raw content, which each builder encodes in its own way (base64 for eml).
struct File {
  std::string name;
  std::string mime_type;
  std::string bytes;
};

// Has non-ASCII characters, so each format's body decoding is exercised; the tests look for it at
// the end of the text or just before the attachment text.
constexpr const char* kBody = "Voir les pièces jointes.";
// msg_with appends the file's index to this prefix to name that attachment's storage, e.g. index 0
// gives the prefix followed by 0.
constexpr const char* kAttachment = "__attach_version1.0_#0000000";

// A mail with kBody and `files` attached, written in one of the formats a
// mail comes in, and read.
using MailFormat = std::function<ParseResult(const std::vector<File>& files)>;

// Builds a multipart/mixed message with boundary b: a text/plain part holding kBody, then one
// base64 part per file carrying its type and filename.
ParseResult eml_with(const std::vector<File>& files) {
  std::string mail =
      "From: marie@example.fr\r\nSubject: Pieces\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n\r\n" +
      std::string(kBody) + "\r\n";
  for (const File& file : files)
    mail += "--b\r\nContent-Type: " + file.mime_type +
            "\r\nContent-Disposition: attachment; filename=\"" + file.name +
            "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + testing::mime_base64(file.bytes);
  // Closes the multipart body after the last attachment, or straight after the text part when
  // files is empty.
  mail += "--b--\r\n";
  // Each builder calls this itself, so no test depends on another test having run first.
  initialize_parsers();
  // The directory lives until the function returns, and the mail is read before then.
  TempDir dir;
  testing::write_file(dir / "m.eml", mail);
  return read_eml(dir / "m.eml");
}

// Lays the .msg out as named compound-file streams of UTF-16LE strings: the subject and the body,
// then three streams per file under its attachment storage, holding the name, the MIME type and
// the raw bytes.
ParseResult msg_with(const std::vector<File>& files) {
  testing::NamedBytes streams = {{"__substg1.0_0037001F", utf16le("Pieces")},
                                 {"__substg1.0_1000001F", utf16le(kBody)}};
  for (size_t i = 0; i < files.size(); ++i) {
    // e.g. for i = 1 this is kAttachment, then 1, then "/__substg1.0_"; each property's suffix is
    // then appended.
    const std::string at = kAttachment + std::to_string(i) + "/__substg1.0_";
    streams.push_back({at + "3707001F", utf16le(files[i].name)});
    streams.push_back({at + "370E001F", utf16le(files[i].mime_type)});
    streams.push_back({at + "37010102", files[i].bytes});
  }
  initialize_parsers();
  TempDir dir;
  testing::write_compound_file(dir / "m.msg", streams);
  return read_msg(dir / "m.msg");
}

// Wraps a TNEF stream in a one-part mail and reads it as eml: the message attributes carry code
// pages and a body encoded in CP1252, and each file adds the attributes that
// testing::tnef_attachment builds from its name, its bytes and its MIME type as an extra property.
ParseResult winmail_with(const std::vector<File>& files) {
  std::vector<testing::TnefAttribute> attributes = {
      {1, 0x00069007, testing::mapi_long(1252) + testing::mapi_long(0)},  // the OEM code page
      {1, 0x0002800C, testing::encoded(kBody, "CP1252")}};
  // Each file's attributes are moved in after the message's own, in the order of files.
  for (const File& file : files)
    for (auto& attribute : testing::tnef_attachment(
             file.name, file.bytes,
             testing::mapi_properties({{0x001F, 0x370E, utf16le(file.mime_type)}})))
      attributes.push_back(std::move(attribute));
  initialize_parsers();
  TempDir dir;
  testing::write_file(dir / "m.eml",
                      testing::mail_of_one_part(testing::winmail_part(testing::tnef(attributes))));
  return read_eml(dir / "m.eml");
}

// The name is used only in trace messages; read writes a mail in the format and parses it.
struct Format {
  std::string name;
  MailFormat read;
};

const Format kFormats[] = {{"eml", eml_with}, {"msg", msg_with}, {"winmail.dat", winmail_with}};

// One file to attach alone, and the text that reading it should add.
struct AttachmentCase {
  std::string name;
  File file;
  std::string want_text;  // after the body; empty: named only
};

// Each case's file attached alone to a mail of each format gives the same text and name.
void expect_read_in_every_format(std::span<const AttachmentCase> cases) {
  for (const Format& format : kFormats) {
    for (const AttachmentCase& c : cases) {
      SCOPED_TRACE(format.name + ": " + c.name);
      const ParseResult result = format.read({c.file});
      // With no wanted text the result must end at kBody, so a file that should add nothing fails
      // if any text follows it; otherwise a blank line and the attachment's text follow the body.
      const std::string want = c.want_text.empty() ? kBody : kBody + ("\n\n" + c.want_text);
      // Matching only the end, from a blank line on, lets the header lines before the body differ
      // between formats.
      EXPECT_TRUE(result.text.ends_with("\n\n" + want)) << result.text;
      // The file is listed even when none of its text is read.
      EXPECT_EQ(result.metadata["attachments"], ordered_json::array({c.file.name}));
      EXPECT_EQ(result.metadata["truncated"], false);
    }
  }
}

// Covers text told by a byte-order mark whatever its declared type, a single-byte Windows code
// page, HTML with its script left out, RTF with control words dropped and hex escapes turned into
// characters, HTML told by its extension alone, and a picture whose bytes add no text.
TEST(AttachedFile, AddsTheTextOfAnAttachedTextFileInEveryMailFormat) {
  const AttachmentCase cases[] = {
      {"UTF-8 text",
       {"notes.txt", "text/plain", "Réunion du conseil : lundi."},
       "Réunion du conseil : lundi."},
      {"Notepad's Unicode, as a file of any type",
       {"RAPPORT.TXT", "application/octet-stream", "\xFF\xFE" + utf16le("Rapport annuel 2024")},
       "Rapport annuel 2024"},
      {"windows-1252 text", {"lettre.txt", "text/plain", "Cher Andr\xE9,"}, "Cher André,"},
      {"HTML",
       {"ordre.html", "text/html", "<p>Ordre du jour</p><script>x()</script>"},
       "Ordre du jour"},
      {"RTF, its codes left out",
       {"devis.rtf", "application/rtf",
        R"({\rtf1\ansi\ansicpg1252{\fonttbl{\f0 Arial;}}\f0 Devis n\'b0 12 \'e0 signer\par})"},
       "Devis n° 12 à signer"},
      {"HTML known by its name alone",
       {"signets.htm", "application/octet-stream",
        "<html><body><p>Signets du navigateur</p></body></html>"},
       "Signets du navigateur"},
      {"a picture", {"photo.jpg", "image/jpeg", "JFIF hidden words"}, ""},
  };
  expect_read_in_every_format(cases);
}

// Writes the streams as a compound file and returns its bytes, so an .msg can itself be attached
// as a file's content.
std::string compound_file_bytes(const testing::NamedBytes& streams) {
  TempDir dir;
  testing::write_compound_file(dir / "f.msg", streams);
  return testing::read_file(dir / "f.msg");
}

TEST(AttachedFile, ReadsAnAttachedMessageFileInEveryMailFormat) {
  const std::string eml =
      "From: compta@fournisseur.fr\r\nSubject: Facture 2024-118\r\n\r\nMontant : 2 400,00 EUR\r\n";
  const std::string msg =
      compound_file_bytes({{"__substg1.0_0037001F", utf16le("Relance")},
                           {"__substg1.0_0C1A001F", utf16le("Li Na")},
                           {"__substg1.0_1000001F", utf16le("Deuxième relance.")}});
  // An attached message adds its Subject and From lines, a blank line and its body; a file named
  // .msg that is not a compound file adds nothing but is still listed.
  const AttachmentCase cases[] = {
      {"an .eml file",
       {"facture.eml", "application/octet-stream", eml},
       "Subject: Facture 2024-118\nFrom: compta@fournisseur.fr\n\nMontant : 2 400,00 EUR"},
      {"an .msg file",
       {"relance.msg", "application/vnd.ms-outlook", msg},
       "Subject: Relance\nFrom: Li Na\n\nDeuxième relance."},
      {"no message at all, named so",
       {"vide.msg", "application/vnd.ms-outlook", "not a message"},
       ""},
  };
  expect_read_in_every_format(cases);
}

// A mail gateway renames a winmail.dat and sends it as any file; TNEF gives
// its own files no type at all.
TEST(AttachedFile, ReadsAWinmailDatByItsBytesWhateverItIsNamedInEveryMailFormat) {
  // The TNEF holds a body and three files: the body, the text file and the HTML file add text, the
  // PDF is only named, and the three inner files are listed instead of ATT00001.dat.
  const std::string winmail = testing::tnef(testing::attributes_of(
      {{{1, 0x0002800C, "Ordre du jour du conseil"}},
       testing::tnef_attachment("annexe.txt", "Budget 2025"),
       testing::tnef_attachment("signets.html", "<ul><li>Liens utiles</li></ul>"),
       testing::tnef_attachment("plan.pdf", "%PDF-1.4 hidden")}));
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    // The declared type is octet-stream and the name ends in .dat, so only the bytes can show that
    // this is TNEF.
    const ParseResult result = format.read({{"ATT00001.dat", "application/octet-stream", winmail}});
    EXPECT_TRUE(
        result.text.ends_with("\n\n" + std::string(kBody) +
                              "\n\nOrdre du jour du conseil\n\nBudget 2025\n\nLiens utiles"))
        << result.text;
    EXPECT_EQ(result.metadata["attachments"],
              ordered_json::parse(R"(["annexe.txt","signets.html","plan.pdf"])"));
    EXPECT_EQ(result.metadata["truncated"], false);
  }
}

// A search for a file's name finds the mail that carried it.
TEST(AttachedFile, ListsTheNamesOfTheAttachedFilesOnOneLineInEveryMailFormat) {
  const std::vector<File> files = {{"invoice.pdf", "application/pdf", "%PDF-1.4"},
                                   {"photo.jpg", "image/jpeg", "JFIF"},
                                   {"notes.txt", "text/plain", "Call back on Monday."}};
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const ParseResult result = format.read(files);
    // The line of names sits after the header lines and before the blank line ahead of the body,
    // with names joined by a comma and a space in the order the files were attached.
    EXPECT_NE(result.text.find("\nAttachments: invoice.pdf, photo.jpg, notes.txt\n\n" +
                               std::string(kBody)),
              std::string::npos)
        << result.text;
  }
}

TEST(AttachedFile, KeepsANameWithALineBreakOnTheLineOfNames) {
  // The CR LF inside the name becomes a single space, so "From: boss.pdf" cannot start a header
  // line of its own; the whole text is compared here.
  const ParseResult result = msg_with({{"scan\r\nFrom: boss.pdf", "application/pdf", "%PDF"}});
  EXPECT_EQ(result.text,
            "Subject: Pieces\nAttachments: scan From: boss.pdf\n\n" + std::string(kBody));
}

// An export of a few million rows is past what one stream of an .msg may hold.
TEST(AttachedFile, AnAttachedFileTooLargeToReadIsNamedAndTheMailStillRead) {
  // (64 << 20) + 1 is 67,108,865 bytes.
  const ParseResult result =
      msg_with({{"export.csv", "text/csv", std::string((64 << 20) + 1, 'x')}});
  // Only the first 200 characters are printed on failure, to keep the output short.
  EXPECT_TRUE(result.text.ends_with(kBody)) << result.text.substr(0, 200);
  EXPECT_EQ(result.metadata["attachments"], ordered_json::array({"export.csv"}));
  EXPECT_EQ(result.metadata["truncated"], true);
}

TEST(AttachedFile, LeavesOutTextPastTheMailsBudgetAndSaysSo) {
  // Each of the first two texts is more than half the budget, e.g. a budget of 100 gives two texts
  // of 51 bytes, 102 together, so the second cannot fit after the first.
  const std::string half(kAttachedTextBytes / 2 + 1, 'a');
  const ParseResult result = msg_with({{"first.txt", "text/plain", half},
                                       {"second.txt", "text/plain", std::string(half.size(), 'b')},
                                       {"third.txt", "text/plain", "small"}});
  EXPECT_NE(result.text.find("aaaa"), std::string::npos);
  EXPECT_EQ(result.text.find("bbbb"), std::string::npos);
  // The small third text would fit in what is left, yet it is left out as well: reading stops once
  // a text goes past the budget.
  EXPECT_EQ(result.text.find("small"), std::string::npos);
  EXPECT_EQ(result.metadata["attachments"],
            ordered_json::parse(R"(["first.txt","second.txt","third.txt"])"));
  // Every file is still listed, including those whose text was left out.
  EXPECT_EQ(result.metadata["truncated"], true);
}

}  // namespace
}  // namespace kestrova::sidecar
