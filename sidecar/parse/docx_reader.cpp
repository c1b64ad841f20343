#include "sidecar/parse/docx_reader.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "sidecar/parse/compound_file.h"
#include "sidecar/parse/docx_numbering.h"
#include "sidecar/parse/other_formats.h"
#include "sidecar/parse/package_parts.h"
#include "sidecar/parse/xml_tree.h"
#include "sidecar/request_error.h"
#include "utils/utf8.h"

namespace kestrova::sidecar {

namespace {

constexpr const char* kDefaultDocumentPart = "word/document.xml";

// Properties, field codes, deleted and moved-away text, and the fallback
// copy of content that also comes in a newer form: none of it is text a
// reader sees once the changes are taken.
constexpr std::array<std::string_view, 12> kSkipped = {"pPr",     "rPr",  "sectPr",   "tblPr",
                                                       "tcPr",    "trPr", "tblGrid",  "instrText",
                                                       "delText", "del",  "moveFrom", "Fallback"};

// A character that runs on into the next one as part of a word.
bool word_character(UChar32 c) {
  // Han, kana and hangul run on without spaces.
  constexpr UChar32 kFirstUnspacedScript = 0x2E80;
  return c >= 0 && c < kFirstUnspacedScript && u_isalnum(c);
}

class BodyText {
 public:
  void add(std::string_view text) {
    if (text.empty()) return;
    if (words_apart_ && word_character(last()) && word_character(first(text))) text_ += ' ';
    words_apart_ = false;
    text_ += text;
  }
  void end_paragraph() { text_ += '\n'; }
  void end_cell() { replace_last('\n', '\t'); }
  void end_row() { replace_last('\t', '\n'); }
  // What comes next starts a line of its own (a text box's paragraphs).
  void start_block() {
    if (!text_.empty() && text_.back() != '\n') text_ += '\n';
  }
  // What comes next is a word apart from what came before (a field's result).
  void keep_words_apart() { words_apart_ = true; }
  std::string finish() const { return std::string(trim_white_space(text_)); }

 private:
  void replace_last(char from, char to) {
    if (!text_.empty() && text_.back() == from)
      text_.back() = to;
    else
      text_ += to;
  }
  UChar32 last() const {
    if (text_.empty()) return -1;
    UChar32 c = 0;
    auto at = static_cast<int32_t>(text_.size());
    U8_PREV(reinterpret_cast<const uint8_t*>(text_.data()), 0, at, c);
    return c;
  }
  static UChar32 first(std::string_view text) {
    UChar32 c = 0;
    int32_t at = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), at, static_cast<int32_t>(text.size()),
            c);
    return c;
  }

  std::string text_;
  bool words_apart_ = false;
};

bool skipped(const xmlNode* node) {
  for (auto name : kSkipped)
    if (is_element(node, name)) return true;
  return false;
}

// A field's result is a value put in the text ("14:49:00", a page number):
// where a field begins and ends, words are kept apart.
bool field_edge(const xmlNode* node) {
  return is_element(node, "fldChar") && attribute(node, "fldCharType") != "separate";
}

// The text of one part (the body, a header, the notes), numbered where the
// document numbers its paragraphs.
class PartText {
 public:
  explicit PartText(DocxNumbering* numbering = nullptr) : numbering_(numbering) {}

  void walk(const xmlNode* node) {
    for (const xmlNode* child = node->children; child; child = child->next) visit(child);
  }
  std::string finish() const { return text_.finish(); }

 private:
  void visit(const xmlNode* node) {
    if (node->type != XML_ELEMENT_NODE || skipped(node)) return;
    if (is_element(node, "t")) return text_.add(text_content(node));
    if (is_element(node, "tab")) return text_.add("\t");
    if (is_element(node, "br") || is_element(node, "cr")) return text_.add("\n");
    if (is_element(node, "noBreakHyphen")) return text_.add("-");
    if (field_edge(node)) return text_.keep_words_apart();
    if (is_element(node, "p") && numbering_) text_.add(numbering_->label(node));
    if (is_element(node, "txbxContent")) text_.start_block();
    if (is_element(node, "fldSimple")) text_.keep_words_apart();
    walk(node);
    if (is_element(node, "fldSimple")) text_.keep_words_apart();
    if (is_element(node, "p")) text_.end_paragraph();
    if (is_element(node, "tc")) text_.end_cell();
    if (is_element(node, "tr")) text_.end_row();
  }

  BodyText text_;
  DocxNumbering* numbering_;
};

std::string part_text(const XmlTree& tree) {
  PartText text;
  text.walk(tree.root());
  return text.finish();
}

// Headers and footers, each text once: a section's first-page, even and
// default headers, and every section's, often repeat the same letterhead.
std::vector<std::string> margin_texts(const ZipPackage& package, const std::string& document) {
  std::vector<std::string> texts;
  for (const std::string_view type : {"/header", "/footer"})
    for (const auto& part : related_parts(package, document, type)) {
      const auto bytes = package.read(part);
      if (!bytes) continue;
      std::string text = part_text(XmlTree(*bytes, "docx"));
      if (!text.empty() && std::find(texts.begin(), texts.end(), text) == texts.end())
        texts.push_back(std::move(text));
    }
  return texts;
}

// The footnotes, the endnotes, then the comments, each part's notes as one
// text; the separators a note part starts with (typed notes) are no text.
std::vector<std::string> note_texts(const ZipPackage& package, const std::string& document) {
  std::vector<std::string> texts;
  for (const auto& [type, element] :
       {std::pair{"/footnotes", "footnote"}, std::pair{"/endnotes", "endnote"},
        std::pair{"/comments", "comment"}})
    for (const auto& part : related_parts(package, document, type)) {
      const auto bytes = package.read(part);
      if (!bytes) continue;
      const XmlTree tree(*bytes, "docx");
      PartText notes;
      for (const xmlNode* note : child_elements(tree.root(), element)) {
        const std::string kind = attribute(note, "type");
        if (kind.empty() || kind == "normal") notes.walk(note);
      }
      std::string text = notes.finish();
      if (!text.empty()) texts.push_back(std::move(text));
    }
  return texts;
}

}  // namespace

ParseResult read_docx(const std::filesystem::path& file) {
  refuse_password_protected(file, "docx");
  refuse_other_format(file);
  const ZipPackage package(file, "docx");
  const std::string part =
      related_part(package, "", "/officeDocument").value_or(kDefaultDocumentPart);
  const XmlTree tree(package.read_required(part), "docx");
  if (!is_element(tree.root(), "document")) throw RequestError(422, "the docx file cannot be read");
  DocxNumbering numbering(package, part);
  PartText body(&numbering);
  if (const xmlNode* node = child_element(tree.root(), "body")) body.walk(node);
  // Notes and comments follow the body they annotate. Letterheads put the
  // sender's name and address in the margins: kept after them.
  std::string text = body.finish();
  for (const auto& texts : {note_texts(package, part), margin_texts(package, part)})
    for (const auto& more : texts) text += (text.empty() ? "" : "\n\n") + more;
  return {std::move(text), package_properties(package, "docx")};
}

}  // namespace kestrova::sidecar
