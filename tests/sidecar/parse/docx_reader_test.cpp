/*
 * Checks read_docx against docx packages built on the spot: write_docx zips the package
 * relationships, the document relationships naming the numbering and styles parts, the body, and
 * each of those two parts when it is given. Helpers build paragraphs, list levels, abstract lists,
 * lists and overrides as WordprocessingML strings. expect_lines joins the paragraphs and their
 * wanted lines with newlines and compares the whole text. The tests cover list and heading
 * numbering, text boxes, fields and tracked changes, reading a long body up to a byte budget, and
 * refusing files of other kinds with a status and a message.
 */
#include "sidecar/parse/docx_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/document_fixtures.h"
#include "support/parse_refusal.h"
#include "support/temp_dir.h"

namespace kestrova::sidecar {
namespace {

using testing::TempDir;

constexpr const char* kPackageRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

// Both targets are listed even when write_docx adds neither part, so tests with no numbering or
// styles give the reader relationships whose parts are missing.
constexpr const char* kDocumentRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering" Target="numbering.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

// Declared on each part's root, so the text-box markup, which uses the mc, wp, a, wps and v
// prefixes, is well formed.
constexpr const char* kNamespaces =
    R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
    R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")"
    R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape")"
    R"( xmlns:v="urn:schemas-microsoft-com:vml")";

// e.g. part("styles", x) gives <w:styles, the namespaces, >, x, </w:styles>.
std::string part(const std::string& root, const std::string& content) {
  return "<w:" + root + kNamespaces + ">" + content + "</w:" + root + ">";
}

// A docx whose body holds `body`, with a numbering part and a styles part when given.
void write_docx(const std::filesystem::path& path, const std::string& body,
                const std::string& numbering = "", const std::string& styles = "") {
  testing::NamedBytes entries = {
      {"_rels/.rels", kPackageRels},
      {"word/_rels/document.xml.rels", kDocumentRels},
      {"word/document.xml", part("document", "<w:body>" + body + "</w:body>")}};
  // An empty string leaves that part out of the zip.
  if (!numbering.empty()) entries.push_back({"word/numbering.xml", part("numbering", numbering)});
  if (!styles.empty()) entries.push_back({"word/styles.xml", part("styles", styles)});
  testing::write_zip(path, entries);
}

std::string run(const std::string& text) {
  // xml:space="preserve" keeps leading and trailing spaces in the text, which cases such as "Page
  // 3 of 5." depend on.
  return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// A paragraph in list `list` at `level`, or of `style` when given.
std::string listed(const std::string& text, int list, int level) {
  // ilvl holds the level and numId the list.
  return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" +
         std::to_string(list) + "\"/></w:numPr></w:pPr>" + run(text) + "</w:p>";
}

std::string styled(const std::string& text, const std::string& style,
                   const std::string& more = "") {
  // more goes inside pPr after the style, e.g. a numPr with numId 0 that takes a heading out of
  // its style's list.
  return "<w:p><w:pPr><w:pStyle w:val=\"" + style + "\"/>" + more + "</w:pPr>" + run(text) +
         "</w:p>";
}

std::string plain(const std::string& text) { return "<w:p>" + run(text) + "</w:p>"; }

// format is the numFmt value and text the lvlText pattern, where %n stands for the number of level
// n.
struct LevelSpec {
  std::string format;
  std::string text;
  std::string extra = "";  // start, restart, style, legal...
};

std::string level(size_t index, const LevelSpec& spec) {
  // A start of 1 is written unless extra already has its own w:start; the trailing space in the
  // search keeps longer element names from matching.
  const std::string start =
      spec.extra.find("w:start ") == std::string::npos ? "<w:start w:val=\"1\"/>" : "";
  return "<w:lvl w:ilvl=\"" + std::to_string(index) + "\">" + start + spec.extra +
         "<w:numFmt w:val=\"" + spec.format + "\"/><w:lvlText w:val=\"" + spec.text +
         "\"/></w:lvl>";
}

std::string abstract_list(int id, const std::vector<LevelSpec>& levels) {
  std::string xml = "<w:abstractNum w:abstractNumId=\"" + std::to_string(id) + "\">";
  // A level's index is its place in the vector, so the first spec is level 0.
  for (size_t i = 0; i < levels.size(); ++i) xml += level(i, levels[i]);
  return xml + "</w:abstractNum>";
}

// Points list id at abstract list abstract; overrides go inside the num element.
std::string list(int id, int abstract, const std::string& overrides = "") {
  return "<w:num w:numId=\"" + std::to_string(id) + "\"><w:abstractNumId w:val=\"" +
         std::to_string(abstract) + "\"/>" + overrides + "</w:num>";
}

std::string level_override(int level, const std::string& content) {
  return "<w:lvlOverride w:ilvl=\"" + std::to_string(level) + "\">" + content + "</w:lvlOverride>";
}

std::string start_override(int level, int start) {
  return level_override(level, "<w:startOverride w:val=\"" + std::to_string(start) + "\"/>");
}

struct Line {
  std::string paragraph;
  std::string want;
};

// A docx of `lines`' paragraphs reads as their wanted lines.
void expect_lines(const std::vector<Line>& lines, const std::string& numbering,
                  const std::string& styles = "") {
  std::string body, want;
  for (const auto& line : lines) {
    body += line.paragraph;
    // A newline goes before every wanted line except the first.
    want += (want.empty() ? "" : "\n") + line.want;
  }
  TempDir dir;
  write_docx(dir / "listed.docx", body, numbering, styles);
  EXPECT_EQ(read_docx(dir / "listed.docx").text, want);
}

TEST(DocxReader, NumbersListsAndHeadingsAsWordDoes) {
  // Abstract list 0 is a plain outline, 1 numbers headings tied to styles, 2 has a level that
  // never restarts and a legal level, 3 has bullets, and 4 starts at 0 with no suffix. Lists 1, 2
  // and 6 share abstract list 0, and list 2 starts at 10.
  const std::string numbering =
      abstract_list(0, {{"decimal", "%1."}, {"lowerLetter", "%2."}, {"lowerRoman", "(%3)"}}) +
      abstract_list(1, {{"decimal", "%1", "<w:pStyle w:val=\"Heading1\"/>"},
                        {"decimal", "%1.%2", "<w:pStyle w:val=\"Heading2\"/>"},
                        {"decimal", "%1.%2.%3", "<w:pStyle w:val=\"Heading3\"/>"}}) +
      abstract_list(2, {{"upperLetter", "%1)"},
                        {"upperRoman", "%2.", "<w:lvlRestart w:val=\"0\"/>"},
                        {"decimal", "%1.%2.%3", "<w:isLgl/>"}}) +
      abstract_list(3, {{"bullet", "\xEF\x82\xB7"}, {"bullet", "o"}}) +
      abstract_list(
          4, {{"decimal", "Article %1 -", "<w:start w:val=\"0\"/><w:suff w:val=\"nothing\"/>"}}) +
      list(1, 0) + list(2, 0, start_override(0, 10)) + list(3, 1) + list(4, 2) + list(5, 3) +
      list(6, 0) + list(7, 4);
  // Heading2 sets its own list and level; Heading3 sets only level 2 and takes list 3 from
  // Heading1 through basedOn.
  const std::string styles =
      R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"/>)"
      R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:basedOn w:val="Normal"/>)"
      R"(<w:pPr><w:numPr><w:numId w:val="3"/></w:numPr></w:pPr></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="Heading2"><w:basedOn w:val="Heading1"/>)"
      R"(<w:pPr><w:numPr><w:ilvl w:val="1"/><w:numId w:val="3"/></w:numPr></w:pPr></w:style>)"
      R"(<w:style w:type="paragraph" w:styleId="Heading3"><w:basedOn w:val="Heading1"/>)"
      R"(<w:pPr><w:numPr><w:ilvl w:val="2"/></w:numPr></w:pPr></w:style>)";
  // List 6 counts on from list 2 (10, 11) to 12. The legal level shows B and II as 2.2. Article 0
  // takes its space from the run because its suffix is nothing, and list 9 is not defined, so it
  // has no number.
  expect_lines(
      {
          {listed("Entry #1", 1, 0), "1. Entry #1"},
          {listed("2-a", 1, 1), "a. 2-a"},
          {listed("2-b", 1, 1), "b. 2-b"},
          {listed("deeper", 1, 2), "(i) deeper"},
          {listed("Entry #2", 1, 0), "2. Entry #2"},
          {listed("sub-list restarts", 1, 1), "a. sub-list restarts"},
          {listed("Jump to new list at 10", 2, 0), "10. Jump to new list at 10"},
          {listed("and on", 2, 0), "11. and on"},
          {listed("same list under another id", 6, 0), "12. same list under another id"},
          {styled("Introduction", "Heading1"), "1 Introduction"},
          {styled("Scope", "Heading2"), "1.1 Scope"},
          {styled("Acronyms", "Heading3"), "1.1.1 Acronyms"},
          {styled("Terms", "Heading2"), "1.2 Terms"},
          {styled("Clauses", "Heading1"), "2 Clauses"},
          {styled("Payment", "Heading2"), "2.1 Payment"},
          {styled("Unnumbered heading", "Heading1", R"(<w:numPr><w:numId w:val="0"/></w:numPr>)"),
           "Unnumbered heading"},
          {listed("Annex", 4, 0), "A) Annex"},
          {listed("first part", 4, 1), "I. first part"},
          {listed("Annex again", 4, 0), "B) Annex again"},
          {listed("never restarted", 4, 1), "II. never restarted"},
          {listed("legal numbers", 4, 2), "2.2.1 legal numbers"},
          {listed("symbol bullet", 5, 0), "\xE2\x80\xA2 symbol bullet"},
          {listed("letter bullet", 5, 1), "o letter bullet"},
          {listed(" preamble", 7, 0), "Article 0 - preamble"},
          {listed("list that is not defined", 9, 0), "list that is not defined"},
          {plain("Plain paragraph"), "Plain paragraph"},
      },
      numbering, styles);
}

// Lists that share an abstract list count on from one another; a start
// override restarts its level where its list is first used, and a level
// override only changes how the level is drawn.
TEST(DocxReader, NumbersListsWithOverridesAsWordDoes) {
  // List 7's start is 2147483647, the largest 32-bit signed integer, so the next paragraph in it
  // checks counting past that value.
  const std::string numbering =
      abstract_list(0, {{"decimal", "%1."}, {"lowerLetter", "%1.%2"}}) +
      abstract_list(1, {{"decimal", "%1."},
                        {"upperLetter", "%1. %2"},
                        {"lowerRoman", "%1. %2 %3"},
                        {"decimal", "%1. %2 %3 %4"}}) +
      abstract_list(2, {{"decimal", "%1.", "<w:start w:val=\"2147483647\"/>"}}) + list(1, 0) +
      list(2, 0) + list(3, 0, start_override(0, 1)) +
      list(4, 0, level_override(0, level(0, {"upperRoman", "%1)"}))) + list(5, 1) +
      list(6, 1,
           start_override(2, 2) +
               level_override(3, level(3, {"decimal", "%1. %2 %3 %4", "<w:start w:val=\"2\"/>"}))) +
      list(7, 2);
  // List 2 counts on at level 1 from list 1 (b). List 3's start override restarts level 0 at 1,
  // and list 1 then continues from it with 2. List 4 draws the same count in roman numerals (III).
  // List 6 restarts level 2 at ii and draws level 3 anew, starting at 2.
  expect_lines(
      {
          {listed("Alpha", 1, 0), "1. Alpha"},
          {listed("alpha's first", 1, 1), "1.a alpha's first"},
          {listed("under another id", 2, 1), "1.b under another id"},
          {listed("Beta", 2, 0), "2. Beta"},
          {listed("Restarted", 3, 0), "1. Restarted"},
          {listed("restarted's first", 3, 1), "1.a restarted's first"},
          {listed("first list after the restart", 1, 0), "2. first list after the restart"},
          {listed("drawn in roman", 4, 0), "III) drawn in roman"},
          {listed("One", 5, 0), "1. One"},
          {listed("Two", 5, 0), "2. Two"},
          {listed("letter", 5, 1), "2. A letter"},
          {listed("roman", 5, 2), "2. A i roman"},
          {listed("roman restarted at two", 6, 2), "2. A ii roman restarted at two"},
          {listed("level drawn anew", 6, 3), "2. A ii 2 level drawn anew"},
          {listed("largest start", 7, 0), "2147483647. largest start"},
          {listed("past it", 7, 0), "2147483648. past it"},
      },
      numbering);
}

// A level that a paragraph skips over shows its start in that paragraph's
// number and counts as used there: the next paragraph at that level shows
// the number after it, as Word counts them.
TEST(DocxReader, CountsALevelSkippedOverAsUsed) {
  const std::string numbering =
      abstract_list(0, {{"decimal", "%1."}, {"lowerLetter", "%1.%2"}, {"lowerRoman", "%1.%2.%3"}}) +
      abstract_list(1, {{"upperLetter", "%1."},
                        {"lowerRoman", "%2."},
                        {"decimal", "%3."},
                        {"decimal", "(%4)"}}) +
      list(1, 0) + list(2, 1);
  // "2.a.i" skips level 1, which shows a and counts as used, so the next level-1 paragraph is b;
  // in list 2 the skipped level 2 is not shown by "(%4)", yet the next level-2 paragraph is 2.
  expect_lines(
      {
          {listed("1.", 1, 0), "1. 1."},
          {listed("2.", 1, 0), "2. 2."},
          {listed("2.a.i", 1, 2), "2.a.i 2.a.i"},
          {listed("2.b", 1, 1), "2.b 2.b"},
          {listed("2.b.i", 1, 2), "2.b.i 2.b.i"},
          {listed("A", 2, 0), "A. A"},
          {listed("A i", 2, 1), "i. A i"},
          {listed("A ii", 2, 1), "ii. A ii"},
          {listed("A ii 1 (1)", 2, 3), "(1) A ii 1 (1)"},
          {listed("A ii 2", 2, 2), "2. A ii 2"},
          {listed("A ii 2 (1)", 2, 3), "(1) A ii 2 (1)"},
          {listed("B", 2, 0), "B. B"},
          {listed("B i", 2, 1), "i. B i"},
      },
      numbering);
}

// Text boxes and fields stand apart from the words around them; text a
// tracked change took away (deleted, or moved elsewhere) is not there.
TEST(DocxReader, SeparatesTextBoxesAndFieldsAndDropsMovedAwayText) {
  // The same text box is in both the mc:Choice drawing and the mc:Fallback picture, yet each case
  // wants it once, so only one branch is read.
  const std::string text_box =
      R"(<w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:anchor><a:graphic>)"
      R"(<a:graphicData><wps:wsp><wps:txbx><w:txbxContent><w:p><w:r><w:t>text box content</w:t>)"
      R"(</w:r></w:p></w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor>)"
      R"(</w:drawing></mc:Choice><mc:Fallback><w:pict><v:rect><v:textbox><w:txbxContent><w:p>)"
      R"(<w:r><w:t>text box content</w:t></w:r></w:p></w:txbxContent></v:textbox></v:rect>)"
      R"(</w:pict></mc:Fallback></mc:AlternateContent></w:r>)";
  // Only the field's result, between separate and end, is wanted; its instruction text is not.
  const std::string time_field =
      R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>TIME \@ "HH:mm:ss"</w:instrText></w:r>)"
      R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>14:49:00</w:t></w:r>)"
      R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)";
  struct Case {
    std::string name;
    std::string body;
    std::string want;
  };
  // A text box goes on a line of its own; a field result glued to a word gets a space, while runs
  // that carry their own spaces gain none; moveFrom and del text is dropped.
  const Case cases[] = {
      {"text box after words", "<w:p>" + run("after frame") + text_box + "</w:p>",
       "after frame\ntext box content"},
      {"text box before words", "<w:p>" + text_box + run("after the box") + "</w:p>",
       "text box content\nafter the box"},
      {"field result before a word", "<w:p>" + time_field + run("Field") + "</w:p>",
       "14:49:00 Field"},
      {"word before a field result", "<w:p>" + run("Time") + time_field + "</w:p>",
       "Time 14:49:00"},
      {"fields within a sentence keep its spaces and stops",
       "<w:p>" + run("Page ") +
           R"(<w:fldSimple w:instr="PAGE"><w:r><w:t>3</w:t></w:r></w:fldSimple>)" + run(" of ") +
           R"(<w:fldSimple w:instr="NUMPAGES"><w:r><w:t>5</w:t></w:r></w:fldSimple>)" + run(".") +
           "</w:p>",
       "Page 3 of 5."},
      {"simple field glued to a word",
       "<w:p>" + run("See") +
           R"(<w:fldSimple w:instr="REF c32"><w:r><w:t>clause 3.2</w:t></w:r></w:fldSimple>)" +
           "</w:p>",
       "See clause 3.2"},
      {"moved text shows once, where it went",
       "<w:p><w:moveFrom w:id=\"1\">" + run("Moved sentence. ") + "</w:moveFrom>" + run("Stays.") +
           "</w:p><w:p><w:moveTo w:id=\"2\">" + run("Moved sentence.") + "</w:moveTo></w:p>",
       "Stays.\nMoved sentence."},
      {"deleted run with ordinary text",
       "<w:p>" + run("Kept") + "<w:del w:id=\"3\">" + run(" withdrawn") + "</w:del></w:p>", "Kept"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_docx(dir / "letter.docx", c.body);
    EXPECT_EQ(read_docx(dir / "letter.docx").text, c.want);
  }
}

// A body of two million elements is read as it unpacks, whole paragraphs up
// to the text budget, and the text says it was cut rather than the file
// being refused.
TEST(DocxReader, ReadsALongBodyUpToTheBudgetAndSaysItWasCut) {
  // 290,000 paragraphs of seven elements each (p, pPr, jc, r, rPr, b, t) make 2,030,000 elements.
  constexpr int kParagraphs = 290'000;  // of seven elements each
  constexpr size_t kBudget = size_t{1} << 20;
  std::string body, full;
  for (int n = 0; n < kParagraphs; ++n) {
    // 1'000'000 + n always has seven digits, so every line is 32 characters long.
    const std::string line = "Clause " + std::to_string(1'000'000 + n) + " binds the tenant.";
    body += R"(<w:p><w:pPr><w:jc w:val="both"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>)" + line +
            "</w:t></w:r></w:p>";
    full += line + "\n";
  }
  TempDir dir;
  write_docx(dir / "report.docx", body);
  const ParseResult result = read_docx(dir / "report.docx", kBudget);
  // That is 33 bytes, one line with its newline; full is 9,570,000 bytes, well past the
  // 1,048,576-byte budget.
  const size_t line_bytes = full.find('\n') + 1;
  // The result must be whole lines from the start, without the last newline.
  EXPECT_TRUE(full.starts_with(result.text + "\n"));
  EXPECT_LE(result.text.size(), kBudget);
  // The cut falls within one line of the budget, e.g. 31,775 lines without their last newline are
  // 1,048,574 bytes, which meets both bounds.
  EXPECT_GT(result.text.size() + line_bytes + 1, kBudget);
  EXPECT_EQ(result.metadata["truncated"], true);
  EXPECT_EQ(result.metadata["text_budget_bytes"], kBudget);
}

TEST(DocxReader, NamesTheFormatOfAFileOfAnotherKind) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string want;
  };
  // A format that can be told from its bytes gives 415 with its name; bytes of no known format
  // give 422 for the docx.
  const Case cases[] = {
      {"plain text", "Dear tenant,\nthe rent rises in April.\n",
       "415 the file is plain text, a format the parser does not read"},
      {"a PDF", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n",
       "415 the file is a PDF, a format the parser does not read"},
      {"RTF", "{\\rtf1\\ansi Dear tenant}",
       "415 the file is rich text (RTF), a format the parser does not read"},
      {"binary junk", std::string("\x00\x01\x02\xFF", 4), "422 the docx file cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_file(dir / "letter.docx", c.bytes);
    EXPECT_EQ(parse_refusal(dir / "letter.docx", "docx"), c.want);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
