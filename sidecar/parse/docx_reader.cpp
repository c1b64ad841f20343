#include "sidecar/parse/docx_reader.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "sidecar/parse/compound_file.h"
#include "sidecar/parse/package_parts.h"
#include "sidecar/parse/xml_tree.h"
#include "sidecar/request_error.h"
#include "utils/utf8.h"

namespace kestrova::sidecar {

namespace {

constexpr const char* kDefaultDocumentPart = "word/document.xml";

// Properties, field codes, deleted text, and the fallback copy of content
// that also comes in a newer form: none of it is text a reader sees.
constexpr std::array<std::string_view, 10> kSkipped = {
    "pPr", "rPr", "sectPr", "tblPr", "tcPr", "trPr", "tblGrid", "instrText", "delText", "Fallback"};

class BodyText {
 public:
  void add(std::string_view text) { text_ += text; }
  void end_paragraph() { text_ += '\n'; }
  void end_cell() { replace_last('\n', '\t'); }
  void end_row() { replace_last('\t', '\n'); }
  std::string finish() const { return std::string(trim_white_space(text_)); }

 private:
  void replace_last(char from, char to) {
    if (!text_.empty() && text_.back() == from)
      text_.back() = to;
    else
      text_ += to;
  }
  std::string text_;
};

bool skipped(const xmlNode* node) {
  for (auto name : kSkipped)
    if (is_element(node, name)) return true;
  return false;
}

void walk(const xmlNode* node, BodyText& out);

void visit(const xmlNode* node, BodyText& out) {
  if (node->type != XML_ELEMENT_NODE || skipped(node)) return;
  if (is_element(node, "t")) return out.add(text_content(node));
  if (is_element(node, "tab")) return out.add("\t");
  if (is_element(node, "br") || is_element(node, "cr")) return out.add("\n");
  if (is_element(node, "noBreakHyphen")) return out.add("-");
  walk(node, out);
  if (is_element(node, "p")) out.end_paragraph();
  if (is_element(node, "tc")) out.end_cell();
  if (is_element(node, "tr")) out.end_row();
}

void walk(const xmlNode* node, BodyText& out) {
  for (const xmlNode* child = node->children; child; child = child->next) visit(child, out);
}

std::string part_text(const XmlTree& tree) {
  BodyText text;
  walk(tree.root(), text);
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
      BodyText notes;
      for (const xmlNode* note : child_elements(tree.root(), element)) {
        const std::string kind = attribute(note, "type");
        if (kind.empty() || kind == "normal") walk(note, notes);
      }
      std::string text = notes.finish();
      if (!text.empty()) texts.push_back(std::move(text));
    }
  return texts;
}

}  // namespace

ParseResult read_docx(const std::filesystem::path& file) {
  refuse_password_protected(file, "docx");
  const ZipPackage package(file, "docx");
  const std::string part =
      related_part(package, "", "/officeDocument").value_or(kDefaultDocumentPart);
  const XmlTree tree(package.read_required(part), "docx");
  if (!is_element(tree.root(), "document")) throw RequestError(422, "the docx file cannot be read");
  BodyText body;
  if (const xmlNode* node = child_element(tree.root(), "body")) walk(node, body);
  // Notes and comments follow the body they annotate. Letterheads put the
  // sender's name and address in the margins: kept after them.
  std::string text = body.finish();
  for (const auto& texts : {note_texts(package, part), margin_texts(package, part)})
    for (const auto& more : texts) text += (text.empty() ? "" : "\n\n") + more;
  return {std::move(text), package_properties(package, "docx")};
}

}  // namespace kestrova::sidecar
