/*
 * Tests handle_parse end to end by writing real document files into a temporary directory and
 * sending the handler the same JSON request a client would send: a file path and a file type. Each
 * test builds its fixture with the support writers: zip packages for docx and xlsx, a binary
 * workbook for xls, raw RFC 822 text for eml and compound files for msg. The tests then compare
 * the reply's "text" and "metadata" fields. The last test checks that each kind of bad request or
 * unreadable file ends in a RequestError carrying a specific status.
 */
#include "sidecar/parse/parse_handler.h"

#include <gtest/gtest.h>

#include <array>

#include "sidecar/request_error.h"
#include "support/document_fixtures.h"
#include "support/temp_dir.h"
#include "support/xls_writer.h"

namespace kestrova::sidecar {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::TempDir;
using testing::utf16le;

// Package relationships for a docx or xlsx; %MAIN% becomes the target of the officeDocument
// relationship, which is how the reader finds the main part, and the second relationship points
// the reader at the core properties.
constexpr const char* kPackageRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="%MAIN%"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>
</Relationships>)";

// Gives a title, creator and created time but no modified time, which is why the docx metadata
// below reports "modified" as null.
constexpr const char* kCoreProperties = R"(<?xml version="1.0" encoding="UTF-8"?>
<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/">
<dc:title>Lease</dc:title><dc:creator>Marie Dubois</dc:creator><dcterms:created>2024-03-01T09:00:00Z</dcterms:created>
</cp:coreProperties>)";

// Paragraph properties hold tab stops, deleted runs hold text, field codes
// hold instructions: none of them is text a reader sees.
constexpr const char* kDocumentXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>
<w:p><w:pPr><w:tabs><w:tab w:val="left" w:pos="720"/></w:tabs></w:pPr><w:r><w:t>Tenancy</w:t></w:r><w:r><w:t xml:space="preserve"> agreement</w:t></w:r></w:p>
<w:p><w:r><w:t>Rent:</w:t><w:tab/><w:t>900 EUR</w:t><w:br/><w:t>Due monthly</w:t></w:r><w:del><w:r><w:delText>withdrawn clause</w:delText></w:r></w:del></w:p>
<w:tbl><w:tr><w:tc><w:p><w:r><w:t>Tenant</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>Zhang Wei 张伟</w:t></w:r></w:p></w:tc></w:tr>
<w:tr><w:tc><w:p><w:r><w:t>Owner</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>Marie Dubois</w:t></w:r></w:p></w:tc></w:tr></w:tbl>
<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>PAGE</w:instrText></w:r><w:r><w:t>Page 1</w:t></w:r></w:p>
<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr>
</w:body></w:document>)";

// Fills the template's single %MAIN% slot; 6 is the length of "%MAIN%". The template always holds
// the placeholder, so find never returns npos here.
std::string package_rels(const std::string& main_part) {
  std::string rels = kPackageRels;
  rels.replace(rels.find("%MAIN%"), 6, main_part);
  return rels;
}

// A workbook part listing these <sheet> elements.
std::string workbook_xml(const std::string& sheets) {
  // The root declares the r prefix so each sheet's r:id resolves through
  // xl/_rels/workbook.xml.rels; the order of the sheet elements is the order the reply reports.
  return R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)" +
         sheets + "</sheets></workbook>";
}

// Builds the request body the handler expects; failures surface as RequestError thrown out of
// handle_parse, not as a reply field.
ordered_json parse(const fs::path& file, const std::string& type) {
  return handle_parse({{"file_path", file.string()}, {"file_type", type}});
}

TEST(ParseHandler, ReadsADocxBodyInReadingOrderWithItsProperties) {
  struct Case {
    std::string name;
    std::string main_part;
  };
  // The second case puts the main part at an unusual absolute path, so it only passes if the
  // reader follows the relationship target rather than assuming word/document.xml.
  const Case cases[] = {{"usual place", "word/document.xml"},
                        {"main part found by its relationship", "/content/main.xml"}};
  for (const auto& c : cases) {
    // Labels any failed expectation with the case name, since both cases share the same
    // assertions.
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Zip entry names carry no leading slash, so "/content/main.xml" is stored as
    // "content/main.xml" while the relationship keeps the absolute form.
    const std::string entry = c.main_part.starts_with('/') ? c.main_part.substr(1) : c.main_part;
    testing::write_zip(dir / "lease.docx", {{"_rels/.rels", package_rels(c.main_part)},
                                            {entry, kDocumentXml},
                                            {"docProps/core.xml", kCoreProperties}});
    const ordered_json reply = parse(dir / "lease.docx", "docx");
    // Paragraphs join with single newlines; w:tab becomes a tab and w:br a newline. Table cells
    // join with a tab and rows with a newline. Tab stops in w:pPr, the w:delText of the deletion
    // and the field instruction PAGE add nothing, while the field's shown result "Page 1" is kept.
    EXPECT_EQ(reply["text"],
              "Tenancy agreement\nRent:\t900 EUR\nDue monthly\nTenant\tZhang Wei 张伟\n"
              "Owner\tMarie Dubois\nPage 1");
    // Compared as a dumped string, so key order matters; ordered_json keeps insertion order, and
    // "truncated" is false because the document is small.
    EXPECT_EQ(reply["metadata"].dump(),
              R"({"format":"docx","title":"Lease","author":"Marie Dubois",)"
              R"("created":"2024-03-01T09:00:00Z","modified":null,"truncated":false})");
  }
}

// The workbook lists Rent under rId2 and Contacts under rId1, and those ids map crosswise to
// sheet1 and sheet2, so the order must come from the sheet list and not from ids or part names.
TEST(ParseHandler, ReadsEverySheetOfAnXlsxInWorkbookOrder) {
  TempDir dir;
  testing::write_zip(
      dir / "rent.xlsx",
      {{"_rels/.rels", package_rels("xl/workbook.xml")},
       {"xl/workbook.xml",
        workbook_xml(
            R"(<sheet name="Rent" sheetId="1" r:id="rId2"/><sheet name="Contacts" sheetId="2" r:id="rId1"/>)")},
       {"xl/_rels/workbook.xml.rels",
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
</Relationships>)"},
       {"xl/sharedStrings.xml",
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<si><t>Month</t></si><si><t>Amount</t></si>
<si><r><t>Mar</t></r><r><t>ch</t></r><rPh sb="0" eb="1"><t>guide</t></rPh></si><si><t>Name</t></si></sst>)"},
       {"xl/worksheets/sheet1.xml",
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>
<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2"><v>900.5</v></c></row>
<row r="3"><c r="A3" t="b"><v>1</v></c><c r="B3" t="inlineStr"><is><t>paid</t></is></c></row>
<row r="4"><c r="A4" s="1"/></row>
<row r="5"><c r="A5" t="s"><v>99</v></c><c r="B5" t="e"><v>#DIV/0!</v></c></row>
</sheetData></worksheet>)"},
       {"xl/worksheets/sheet2.xml",
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="s"><v>3</v></c><c r="B1" t="str"><f>A2</f><v>Li Na 李娜</v></c></row>
</sheetData></worksheet>)"}});
  const ordered_json reply = parse(dir / "rent.xlsx", "xlsx");
  // Each sheet starts with its name and sheets are split by a blank line. The rich shared string's
  // runs "Mar" and "ch" join into "March" and its phonetic rPh text is dropped. t="b" 1 prints
  // TRUE, and the formula cell B1 of Contacts prints its cached value, not "A2". Row 4 holds only
  // a styled empty cell and leaves no line. Shared-string index 99 lies past the four strings and
  // adds no text, so row 5 shows only the error value.
  EXPECT_EQ(reply["text"],
            "Rent\nMonth\tAmount\nMarch\t900.5\nTRUE\tpaid\n#DIV/0!\n\nContacts\nName\tLi Na 李娜");
  EXPECT_EQ(reply["metadata"]["format"], "xlsx");
  // Sheet names appear in workbook order in the metadata as well as in the text.
  EXPECT_EQ(reply["metadata"]["sheets"], ordered_json::parse(R"(["Rent","Contacts"])"));
  // The package has no docProps/core.xml, so the title comes back null.
  EXPECT_TRUE(reply["metadata"]["title"].is_null());
}

// The WordprocessingML namespace bound to the w prefix by word_part.
constexpr const char* kWordMain = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Wraps the given markup in a w-prefixed root element that declares the namespace, so one helper
// serves document, header, footer, notes and comments parts.
std::string word_part(const std::string& root, const std::string& paragraphs) {
  return "<w:" + root + " xmlns:w=\"" + kWordMain + "\">" + paragraphs + "</w:" + root + ">";
}

// One paragraph with one run; the text goes in unescaped, so callers pass only XML-safe text.
std::string paragraph(const std::string& text) {
  return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// The relationships of word/document.xml, one per {id, type, target}.
std::string document_rels(const std::vector<std::array<std::string, 3>>& relationships) {
  std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // Each {id, type, target} triple becomes one Relationship whose type is the short name appended
  // to the officeDocument relationship base; targets resolve against word/.
  for (const auto& [id, type, target] : relationships)
    rels += "<Relationship Id=\"" + id +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
            type + "\" Target=\"" + target + "\"/>";
  return rels + "</Relationships>";
}

// The relationships list the footer first and three headers after it, yet the expected text shows
// the headers before the footer.
TEST(ParseHandler, KeepsEachHeaderAndFooterTextOnceAfterTheBody) {
  TempDir dir;
  const std::string letterhead =
      paragraph("Harbour Lettings Ltd") + paragraph("12 Quay Street, Bristol");
  testing::write_zip(
      dir / "letter.docx",
      {{"_rels/.rels", package_rels("word/document.xml")},
       {"word/document.xml",
        word_part("document", "<w:body>" + paragraph("Dear tenant,") + "</w:body>")},
       {"word/_rels/document.xml.rels", document_rels({{"rId1", "footer", "footer1.xml"},
                                                       {"rId2", "header", "header1.xml"},
                                                       {"rId3", "header", "header2.xml"},
                                                       {"rId4", "header", "header3.xml"}})},
       // The first-page header repeats the default one; an empty one adds nothing.
       {"word/header1.xml", word_part("hdr", letterhead)},
       {"word/header2.xml", word_part("hdr", letterhead)},
       {"word/header3.xml", word_part("hdr", "<w:p/>")},
       {"word/footer1.xml", word_part("ftr", paragraph("Registered in England 0451"))}});
  // The body is followed by a blank line, then the shared letterhead once, then a blank line and
  // the footer; the empty header leaves no extra blank line.
  EXPECT_EQ(parse(dir / "letter.docx", "docx")["text"],
            "Dear tenant,\n\nHarbour Lettings Ltd\n12 Quay Street, Bristol\n\n"
            "Registered in England 0451");
}

TEST(ParseHandler, ReadsFootnotesEndnotesAndCommentsAfterTheBody) {
  TempDir dir;
  // Builds a note whose paragraph starts with a reference-mark run holding no text, followed by
  // the note's text run.
  const auto note = [](const std::string& element, const std::string& attributes,
                       const std::string& text) {
    return "<w:" + element + " " + attributes + "><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t>" +
           text + "</w:t></w:r></w:p></w:" + element + ">";
  };
  // Notes typed separator and continuationSeparator are expected to be skipped, including the
  // "continued" text of the latter, while a note typed normal is read like an untyped one.
  const std::string separators =
      "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p>"
      "</w:footnote><w:footnote w:type=\"continuationSeparator\" w:id=\"0\"><w:p><w:r>"
      "<w:t>continued</w:t></w:r></w:p></w:footnote>";
  testing::write_zip(
      dir / "joke.docx",
      {{"_rels/.rels", package_rels("word/document.xml")},
       {"word/document.xml",
        word_part("document",
                  "<w:body><w:p><w:r><w:t>Ouch.</w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/>"
                  "</w:r></w:p></w:body>")},
       {"word/_rels/document.xml.rels", document_rels({{"rId1", "comments", "comments.xml"},
                                                       {"rId2", "endnotes", "endnotes.xml"},
                                                       {"rId3", "footnotes", "footnotes.xml"},
                                                       {"rId4", "footer", "footer1.xml"}})},
       {"word/footnotes.xml",
        word_part("footnotes", separators +
                                   note("footnote", "w:id=\"1\"", "A tachyon walks into a bar.") +
                                   note("footnote", "w:id=\"2\" w:type=\"normal\"", "脚注"))},
       {"word/endnotes.xml",
        word_part("endnotes", note("endnote", "w:id=\"1\"", "Voir l'annexe."))},
       {"word/comments.xml",
        word_part("comments", note("comment", "w:id=\"0\" w:author=\"Marie\"", "Too short?"))},
       {"word/footer1.xml", word_part("ftr", paragraph("Page footer"))}});
  // Each group of notes follows a blank line, notes within a group are split by single newlines,
  // and the footnoteReference in the body adds no text of its own.
  EXPECT_EQ(parse(dir / "joke.docx", "docx")["text"],
            "Ouch.\n\nA tachyon walks into a bar.\n脚注\n\nVoir l'annexe.\n\nToo short?\n\n"
            "Page footer");
}

TEST(ParseHandler, ShowsDateCellsOfAnXlsxAsDatesAndKeepsCellComments) {
  TempDir dir;
  testing::write_zip(
      dir / "rent.xlsx",
      {{"_rels/.rels", package_rels("xl/workbook.xml")},
       {"xl/workbook.xml", workbook_xml(R"(<sheet name="Rent" sheetId="1" r:id="rId1"/>)")},
       {"xl/_rels/workbook.xml.rels",
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
</Relationships>)"},
       {"xl/styles.xml",
        R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="2"><numFmt numFmtId="164" formatCode="dd/mm/yyyy"/><numFmt numFmtId="165" formatCode="#,##0.00 &quot;EUR&quot;"/></numFmts>
<cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="165"/><xf numFmtId="10"/></cellXfs></styleSheet>)"},
       {"xl/worksheets/sheet1.xml",
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" s="1"><v>42407</v></c><c r="B1" s="2"><v>42379</v></c><c r="C1" s="3"><v>42379</v></c><c r="D1"><v>42407</v></c></row>
<row r="2"><c r="A2" s="1" t="str"><v>not a number</v></c><c r="B2" s="9"><v>12</v></c><c r="C2"><v>0.83907639999999994</v></c><c r="D2" s="4"><v>2.1211775296413049E-2</v></c></row>
</sheetData></worksheet>)"},
       {"xl/worksheets/_rels/sheet1.xml.rels",
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="../comments1.xml"/>
</Relationships>)"},
       {"xl/comments1.xml",
        R"(<comments xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><authors><author>Marie</author></authors>
<commentList><comment ref="A1" authorId="0"><text><r><t>Paid late, see letter</t></r></text></comment></commentList></comments>)"}});
  // Only the date formats turn serials into dates; a number format, no style
  // or a style the sheet lacks keeps the number, in the shortest form that
  // reads back to the stored double; a percent format shows a percentage.
  EXPECT_EQ(parse(dir / "rent.xlsx", "xlsx")["text"],
            "Rent\n2016-02-07\t2016-01-10\t42379\t42407\nnot a number\t12\t0.8390764\t2.12%\n"
            "A1: Paid late, see letter");
}

TEST(ParseHandler, ReadsALegacyXlsIntoTheTextFormOfAnXlsx) {
  TempDir dir;
  // Each cell is {row, column, value} with an optional format index; format 14 on the first row-1
  // cell is the date case, which the expectation shows as a date.
  testing::write_xls(dir / "rent.xls",
                     {{"Loyers",
                       {{0, 0, std::string("Mois")},
                        {0, 1, std::string("Montant")},
                        {1, 0, 42407.0, 14},
                        {1, 1, 900.5},
                        {2, 0, std::string("Reçu 合同")}}},
                      {"Contacts", {{0, 0, std::string("Li Na")}, {0, 2, 12.0}}}});
  // The file-type table sends .xls files to the xlsx reader.
  const ordered_json reply = parse(dir / "rent.xls", "xlsx");
  // The second sheet's cells at columns 0 and 2 join with a single tab; the empty column 1 between
  // them adds no extra tab.
  EXPECT_EQ(reply["text"],
            "Loyers\nMois\tMontant\n2016-02-07\t900.5\nReçu 合同\n\nContacts\nLi Na\t12");
  // The request said xlsx but the metadata reports the real format found in the file.
  EXPECT_EQ(reply["metadata"]["format"], "xls");
  EXPECT_EQ(reply["metadata"]["sheets"], ordered_json::parse(R"(["Loyers","Contacts"])"));
}

TEST(ParseHandler, DecodesMailBodiesWhoseLabelCannotHoldTheirBytes) {
  struct Case {
    std::string name;
    std::string part;  // headers and body of the one part
    std::string want;
  };
  // Covers how the body bytes are decoded when the declared charset does not fit them: UTF-8 bytes
  // under a us-ascii label are read as UTF-8, also after base64 decoding, and invalid UTF-8 or an
  // unknown label falls back to a single-byte reading. Windows-1252 maps 0x80 to the euro sign,
  // and its unassigned 0x81 passes through as U+0081, encoded as C2 81. A label that accepts the
  // bytes, such as iso-8859-15, is honoured, and html parts get the same treatment before their
  // tags are stripped.
  const Case cases[] = {
      {"UTF-8 labelled us-ascii",
       "Content-Type: text/plain; charset=us-ascii\r\n\r\nLoyer reçu — 合同\r\n",
       "Loyer reçu — 合同"},
      {"UTF-8 in base64 labelled us-ascii",
       "Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: base64\r\n\r\n"
       "TG95ZXIgcmXDp3U=\r\n",
       "Loyer reçu"},
      {"a stray Windows byte and no charset",
       "Content-Type: text/plain\r\n\r\nPrix 100\x80 TTC\r\n", "Prix 100€ TTC"},
      {"Latin-1 bytes labelled utf-8",
       "Content-Type: text/plain; charset=utf-8\r\n\r\nCaf\xe9 cr\xe8me\r\n", "Café crème"},
      {"a byte Windows leaves unassigned", "Content-Type: text/plain\r\n\r\nA\x81Z\r\n",
       "A\xc2\x81Z"},
      {"an unknown charset", "Content-Type: text/plain; charset=x-unheard-of\r\n\r\nd\xe9j\xe0\r\n",
       "déjà"},
      {"a label that fits is kept",
       "Content-Type: text/plain; charset=iso-8859-15\r\n\r\n10 \xa4\r\n", "10 €"},
      {"UTF-8 html labelled us-ascii",
       "Content-Type: text/html; charset=us-ascii\r\n\r\n<p>Bien reçu</p>\r\n", "Bien reçu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Every case shares the Subject and MIME-Version headers, so the expected text is the Subject
    // line, a blank line and the decoded body with its trailing CRLF removed.
    testing::write_file(dir / "m.eml", "Subject: Notice\r\nMIME-Version: 1.0\r\n" + c.part);
    EXPECT_EQ(parse(dir / "m.eml", "eml")["text"], "Subject: Notice\n\n" + c.want);
  }
}

// A Q-encoded UTF-8 subject, an html-only alternative nested in multipart/mixed, and a base64 PDF
// attachment named in both Content-Type and Content-Disposition.
constexpr const char* kHtmlMail =
    "From: Marie Dubois <marie@example.fr>\r\n"
    "To: Agence <contact@agence.example>\r\n"
    "Subject: =?UTF-8?Q?Quittance_de_loyer_=E2=80=94_mars?=\r\n"
    "Date: Tue, 05 Mar 2024 10:00:00 +0100\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
    "\r\n"
    "--outer\r\n"
    "Content-Type: multipart/alternative; boundary=\"alt\"\r\n"
    "\r\n"
    "--alt\r\n"
    "Content-Type: text/html; charset=utf-8\r\n"
    "\r\n"
    "<html><head><title>hidden title</title><style>p{color:red}</style></head><body>"
    "<p>Bonjour,</p><p>Veuillez trouver la quittance de <b>mars</b>.</p>"
    "<script>alert('hidden')</script><table><tr><td>Loyer</td><td>900 &euro;</td></tr></table>"
    "</body></html>\r\n"
    "--alt--\r\n"
    "--outer\r\n"
    "Content-Type: application/pdf; name=\"quittance.pdf\"\r\n"
    "Content-Disposition: attachment; filename=\"quittance.pdf\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "JVBERi0xLjQK\r\n"
    "--outer--\r\n";

TEST(ParseHandler, ReadsAnEmlWithItsHeadersAndItsHtmlPartAsText) {
  TempDir dir;
  testing::write_file(dir / "mail.eml", kHtmlMail);
  const ordered_json reply = parse(dir / "mail.eml", "eml");
  // Subject leads even though it is the third header in the source, and Attachments lists file
  // names. The html loses head, title, style and script content. Each p becomes a paragraph split
  // by a blank line while b stays inline, table cells join with a tab, and &euro; is decoded.
  EXPECT_EQ(reply["text"],
            "Subject: Quittance de loyer — mars\n"
            "From: Marie Dubois <marie@example.fr>\n"
            "To: Agence <contact@agence.example>\n"
            "Date: Tue, 05 Mar 2024 10:00:00 +0100\n"
            "Attachments: quittance.pdf\n"
            "\n"
            "Bonjour,\n\nVeuillez trouver la quittance de mars.\n\nLoyer\t900 €");
  // cc is null because the mail has no Cc header; the PDF is only listed, never read, and
  // "encrypted" stays false.
  EXPECT_EQ(reply["metadata"].dump(),
            R"({"format":"eml","subject":"Quittance de loyer — mars",)"
            R"("from":"Marie Dubois <marie@example.fr>","to":"Agence <contact@agence.example>",)"
            R"("cc":null,"date":"Tue, 05 Mar 2024 10:00:00 +0100","attachments":["quittance.pdf"],)"
            R"("truncated":false,"encrypted":false})");
}

TEST(ParseHandler, PrefersThePlainAlternativeAndReadsForwardedMessages) {
  struct Case {
    std::string name;
    std::string body;  // after the headers
    std::string want;  // the text after the header lines
  };
  // The first case shows the plain alternative winning over html and quoted-printable ISO-8859-1
  // being decoded; the second shows a message/rfc822 part rendered after a blank line with its own
  // header lines.
  const Case cases[] = {
      {"plain and html alternatives",
       "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
       "--b\r\nContent-Type: text/plain; charset=iso-8859-1\r\n"
       "Content-Transfer-Encoding: quoted-printable\r\n\r\nRe=E7u, merci.\r\nA bient=F4t\r\n"
       "--b\r\nContent-Type: text/html\r\n\r\n<p>HTML copy</p>\r\n--b--\r\n",
       "Reçu, merci.\nA bientôt"},
      {"forwarded message",
       "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
       "--m\r\nContent-Type: text/plain\r\n\r\nSee below.\r\n"
       "--m\r\nContent-Type: message/rfc822\r\n\r\n"
       "Subject: inner\r\nContent-Type: text/plain\r\n\r\nThe original notice.\r\n--m--\r\n",
       "See below.\n\nSubject: inner\n\nThe original notice."},
      {"single plain part", "Content-Type: text/plain\r\n\r\nJust text.\r\n", "Just text."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_file(dir / "m.eml", "Subject: Notice\r\nMIME-Version: 1.0\r\n" + c.body);
    EXPECT_EQ(parse(dir / "m.eml", "eml")["text"], "Subject: Notice\n\n" + c.want);
  }
}

TEST(ParseHandler, ReadsBouncesSendersAndInlinePicturesOfAMail) {
  struct Case {
    std::string name;
    std::string mail;
    std::string want_text;
    std::string want_from;
    std::string want_attachments;  // JSON
  };
  // A multipart/report has its delivery-status part and its text/rfc822-headers part read as text
  // blocks, each after a blank line; the bounce sender keeps its empty angle brackets.
  const Case cases[] = {
      {"a bounce returns the status and headers of the message",
       "From: MAILER DAEMON <>\r\nSubject: Undelivered\r\nMIME-Version: 1.0\r\n"
       "Content-Type: multipart/report; report-type=delivery-status; boundary=\"b\"\r\n\r\n"
       "--b\r\nContent-Type: text/plain\r\n\r\nThe mail could not be delivered.\r\n"
       "--b\r\nContent-Type: message/delivery-status\r\n\r\nStatus: 5.1.1\r\n"
       "--b\r\nContent-Type: text/rfc822-headers\r\n\r\nSubject: Loyer de mars\r\n"
       "To: nobody@agence.example\r\n--b--\r\n",
       "Subject: Undelivered\nFrom: MAILER DAEMON <>\n\nThe mail could not be delivered.\n\n"
       "Status: 5.1.1\n\nSubject: Loyer de mars\nTo: nobody@agence.example",
       "MAILER DAEMON <>", "[]"},
      {"one encoded word over the whole sender",
       "From: =?UTF-8?B?Wm/DqyBEdXJhbmQgPHpvZUBleGFtcGxlLmZyPg==?=\r\nMIME-Version: 1.0\r\n"
       "Content-Type: text/plain\r\n\r\nBonjour\r\n",
       "From: Zoë Durand <zoe@example.fr>\n\nBonjour", "Zoë Durand <zoe@example.fr>", "[]"},
      {"a picture the html alternative shows inline",
       "From: a@example.fr\r\nMIME-Version: 1.0\r\n"
       "Content-Type: multipart/alternative; boundary=\"a\"\r\n\r\n"
       "--a\r\nContent-Type: text/plain\r\n\r\nSee our logo\r\n"
       "--a\r\nContent-Type: multipart/related; boundary=\"r\"\r\n\r\n"
       "--r\r\nContent-Type: text/html\r\n\r\n<p>See our logo</p><img src=\"cid:l\">\r\n"
       "--r\r\nContent-Type: image/png; name=\"logo.png\"\r\n"
       "Content-Disposition: inline; filename=\"logo.png\"\r\nContent-ID: <l>\r\n"
       "Content-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=\r\n--r--\r\n--a--\r\n",
       "From: a@example.fr\nAttachments: logo.png\n\nSee our logo", "a@example.fr",
       R"(["logo.png"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_file(dir / "m.eml", c.mail);
    const ordered_json reply = parse(dir / "m.eml", "eml");
    EXPECT_EQ(reply["text"], c.want_text);
    EXPECT_EQ(reply["metadata"]["from"], c.want_from);
    EXPECT_EQ(reply["metadata"]["attachments"], ordered_json::parse(c.want_attachments));
  }
}

TEST(ParseHandler, GivesOutlookRecipientsTheirAddressesAndDatesFromTimeProperties) {
  struct Case {
    std::string name;
    // Property tag and 64-bit value pairs written into the top-level properties stream; the two
    // cases differ only in which tags are present.
    std::vector<std::pair<uint32_t, uint64_t>> times;
    std::string want_date;
  };
  const Case cases[] = {
      {"sent",
       {{0x00390040, 133541028000000000}, {0x0E060040, 133541838150000000}},
       "Tue, 05 Mar 2024 09:00:00 +0000"},
      {"only delivered", {{0x0E060040, 133541838150000000}}, "Wed, 06 Mar 2024 07:30:15 +0000"},
  };
  // Recipient storage name; appending the digit 0 to 3 gives each of the four recipients its own
  // storage.
  const std::string recipient = "__recip_version1.0_#0000000";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Recipients 0 and 3 give an address stream 39FE and recipients 1 and 2 a 3003 stream.
    // Recipients 0, 2 and 3 carry the 0C150003 property with the values 1, 2 and 3, while
    // recipient 1 has no properties stream.
    testing::write_compound_file(
        dir / "mail.msg",
        {{"__substg1.0_0037001F", utf16le("Quittance")},
         {"__substg1.0_0E04001F", utf16le("Marie Dubois; Agence")},
         {"__substg1.0_0E03001F", utf16le("Li Na")},
         {"__properties_version1.0", testing::msg_fixed_properties(32, c.times)},
         {recipient + "0/__substg1.0_3001001F", utf16le("Marie Dubois")},
         {recipient + "0/__substg1.0_39FE001F", utf16le("marie@example.fr")},
         {recipient + "0/__properties_version1.0",
          testing::msg_fixed_properties(8, {{0x0C150003, 1}})},
         {recipient + "1/__substg1.0_3001001F", utf16le("Agence")},
         {recipient + "1/__substg1.0_3003001F", utf16le("/O=AGENCE/OU=EXCHANGE/CN=CONTACT")},
         {recipient + "2/__substg1.0_3001001F", utf16le("Li Na")},
         {recipient + "2/__substg1.0_3003001F", utf16le("li.na@example.cn")},
         {recipient + "2/__properties_version1.0",
          testing::msg_fixed_properties(8, {{0x0C150003, 2}})},
         {recipient + "3/__substg1.0_3001001F", utf16le("Hidden Copy")},
         {recipient + "3/__substg1.0_39FE001F", utf16le("bcc@example.fr")},
         {recipient + "3/__properties_version1.0",
          testing::msg_fixed_properties(8, {{0x0C150003, 3}})},
         {"__substg1.0_1000001F", utf16le("Ci-joint.")}});
    const ordered_json reply = parse(dir / "mail.msg", "msg");
    // Recipient 0 and recipient 1, which has no properties stream, both land in To, recipient 1 by
    // name alone without its 3003 string. Recipient 2 lands in Cc with its 3003 string as address,
    // and recipient 3 shows in neither field. The top-level 0E04 and 0E03 strings are not what
    // appears.
    EXPECT_EQ(reply["metadata"]["to"], "Marie Dubois <marie@example.fr>, Agence");
    EXPECT_EQ(reply["metadata"]["cc"], "Li Na <li.na@example.cn>");
    EXPECT_EQ(reply["metadata"]["date"], c.want_date);
    // The same To, Cc and Date values head the text, in the order Subject, To, Cc, Date, before
    // the blank line and the body.
    EXPECT_EQ(reply["text"],
              "Subject: Quittance\nTo: Marie Dubois <marie@example.fr>, Agence\n"
              "Cc: Li Na <li.na@example.cn>\nDate: " +
                  c.want_date + "\n\nCi-joint.");
  }
}

TEST(ParseHandler, ReadsAnOutlookMessageFromItsPropertyStreams) {
  TempDir dir;
  testing::write_compound_file(
      dir / "mail.msg",
      {{"__substg1.0_0037001F", utf16le("Facture 2024-03 — 合同")},
       {"__substg1.0_0C1A001F", utf16le("Li Na")},
       {"__substg1.0_5D01001F", utf16le("li.na@example.cn")},
       {"__substg1.0_0E04001F", utf16le("Marie Dubois")},
       {"__substg1.0_007D001F",
        utf16le("Received: by mail\r\nDate: Tue, 05 Mar 2024 10:00:00 +0100\r\nX-A: b\r\n")},
       {"__substg1.0_1000001F", utf16le("Please find the invoice.\r\nRegards\r\n") + '\0' + '\0'},
       {"__attach_version1.0_#00000000/__substg1.0_3707001F", utf16le("invoice.pdf")}});
  const ordered_json reply = parse(dir / "mail.msg", "msg");
  EXPECT_EQ(reply["text"],
            "Subject: Facture 2024-03 — 合同\n"
            "From: Li Na <li.na@example.cn>\n"
            "To: Marie Dubois\n"
            "Date: Tue, 05 Mar 2024 10:00:00 +0100\n"
            "Attachments: invoice.pdf\n"
            "\n"
            "Please find the invoice.\nRegards");
  EXPECT_EQ(reply["metadata"]["attachments"], ordered_json::parse(R"(["invoice.pdf"])"));
  EXPECT_EQ(reply["metadata"]["format"], "msg");
}

TEST(ParseHandler, ReadsTheHtmlBodyOfAMessageWithoutAPlainOne) {
  TempDir dir;
  // The 001E subject is a byte string, not UTF-16, and its single Latin-1 byte must come out as a
  // UTF-8 ç.
  testing::write_compound_file(dir / "mail.msg", {{"__substg1.0_0037001E", std::string("Re\xe7u")},
                                                  {"__substg1.0_10130102",
                                                   "<html><body><p>Merci</p><p>Bien re&ccedil;u</p>"
                                                   "</body></html>"}});
  // With no 1000 plain body the 10130102 html stream is used, converted like an html mail part,
  // with &ccedil; decoded and the paragraphs split by a blank line.
  EXPECT_EQ(parse(dir / "mail.msg", "msg")["text"], "Subject: Reçu\n\nMerci\n\nBien reçu");
}

TEST(ParseHandler, RefusesWhatItCannotRead) {
  TempDir dir;
  testing::write_file(dir / "text.txt", "plain words, no structure");
  // The explicit length keeps the leading NUL byte, which a plain C string would cut off.
  testing::write_file(dir / "junk.bin", std::string("\x00\x01\x02\x03\xff\xfe", 6));
  testing::write_file(dir / "empty", "");
  testing::write_file(dir / "mail.eml", kHtmlMail);
  testing::write_zip(dir / "nodoc.docx", {{"readme.txt", "hello"}});
  testing::write_zip(dir / "badxml.docx", {{"word/document.xml", "<w:document><w:body>"}});
  testing::write_zip(dir / "lease.docx", {{"_rels/.rels", package_rels("word/document.xml")},
                                          {"word/document.xml", kDocumentXml}});
  // A valid compound file with no message property streams, so it must be refused after it opens.
  testing::write_compound_file(dir / "other.msg", {{"WordDocument", "binary body"}});
  struct Case {
    std::string name;
    nlohmann::json body;
    // Expected status: 400 for a missing field, 404 for a missing file, 415 for an unsupported
    // type or a file not in the type's container, and 422 for the right container holding
    // unreadable content.
    int want;
  };
  // Builds a complete request for a file inside the temporary directory.
  const auto body = [&](const std::string& file, const std::string& type) {
    return nlohmann::json{{"file_path", (dir / file).string()}, {"file_type", type}};
  };
  const Case cases[] = {
      {"pdf is not parsed", body("text.txt", "pdf"), 415},
      {"unknown type", body("text.txt", "txt"), 415},
      {"no type", {{"file_path", (dir / "text.txt").string()}}, 400},
      {"no path", {{"file_type", "docx"}}, 400},
      {"missing file", body("absent.docx", "docx"), 404},
      {"text named docx", body("text.txt", "docx"), 415},
      {"docx without a document", body("nodoc.docx", "docx"), 422},
      {"docx with broken xml", body("badxml.docx", "docx"), 422},
      {"docx read as xlsx", body("lease.docx", "xlsx"), 422},
      {"eml of binary junk", body("junk.bin", "eml"), 422},
      {"empty eml", body("empty", "eml"), 422},
      {"eml read as msg", body("mail.eml", "msg"), 422},
      {"compound file that is no message", body("other.msg", "msg"), 422},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      handle_parse(c.body);
      // Reached only if handle_parse returned; any exception other than RequestError escapes the
      // loop and fails the test.
      ADD_FAILURE() << "parsed";
    } catch (const RequestError& e) {
      EXPECT_EQ(e.status(), c.want) << e.what();
      // The error message must not echo the file's contents, checked by looking for words from the
      // text file.
      EXPECT_EQ(std::string(e.what()).find("plain words"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace kestrova::sidecar
