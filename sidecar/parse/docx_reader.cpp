#include "sidecar/parse/docx_reader.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "sidecar/parse/compound_file.h"
#include "sidecar/parse/docx_numbering.h"
#include "sidecar/parse/docx_part_text.h"
#include "sidecar/parse/other_formats.h"
#include "sidecar/parse/package_parts.h"
#include "sidecar/parse/text_budget.h"
#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace {

constexpr const char* kDefaultDocumentPart = "word/document.xml";
constexpr std::string_view kPartSeparator = "\n\n";

// What a part's text may hold and still be added after the ones before it.
size_t room_for_part(const TextBudget& text) {
  const size_t separator = text.empty() ? 0 : kPartSeparator.size();
  return text.left() > separator ? text.left() - separator : 0;
}

void add_part(TextBudget& text, const PartText& part) {
  if (!part.text.empty()) text.add(std::string(text.empty() ? "" : kPartSeparator) + part.text);
  if (part.cut) text.mark_cut();
}

bool reads_every_child(XmlStream&) { return true; }

// Headers and footers, each text once: a section's first-page, even and
// default headers, and every section's, often repeat the same letterhead.
void add_margins(const ZipPackage& package, const std::string& document, TextBudget& text) {
  std::vector<std::string> added;
  for (const std::string_view type : {"/header", "/footer"})
    for (const auto& part : related_parts(package, document, type)) {
      if (text.cut()) return;
      auto margin = read_part_text(package, part, room_for_part(text), reads_every_child);
      if (!margin || std::find(added.begin(), added.end(), margin->text) != added.end()) continue;
      add_part(text, *margin);
      added.push_back(std::move(margin->text));
    }
}

// The footnotes, the endnotes, then the comments, each part's notes as one
// text; the separators a note part starts with (typed notes) are no text.
void add_notes(const ZipPackage& package, const std::string& document, TextBudget& text) {
  for (const auto& [type, element] :
       {std::pair{"/footnotes", "footnote"}, std::pair{"/endnotes", "endnote"},
        std::pair{"/comments", "comment"}})
    for (const auto& part : related_parts(package, document, type)) {
      if (text.cut()) return;
      const auto notes = read_part_text(package, part, room_for_part(text), [&](XmlStream& child) {
        if (child.name() != element) return false;
        const std::string kind = child.attribute("type");
        return kind.empty() || kind == "normal";
      });
      if (notes) add_part(text, *notes);
    }
}

}  // namespace

ParseResult read_docx(const std::filesystem::path& file, size_t text_budget) {
  refuse_password_protected(file, "docx");
  refuse_other_format(file);
  const ZipPackage package(file, "docx");
  const std::string part =
      related_part(package, "", "/officeDocument").value_or(kDefaultDocumentPart);
  DocxNumbering numbering(package, part);
  TextBudget text(text_budget);
  const auto body = read_part_text(
      package, part, text.left(), [](XmlStream& child) { return child.name() == "body"; },
      "document", &numbering);
  if (!body) throw RequestError(422, "the docx file cannot be read");
  add_part(text, *body);
  // Notes and comments follow the body they annotate. Letterheads put the
  // sender's name and address in the margins: kept after them.
  add_notes(package, part, text);
  add_margins(package, part, text);
  ParseResult result{text.take(), package_properties(package, "docx")};
  result.metadata["truncated"] = text.cut();
  if (text.cut()) result.metadata["text_budget_bytes"] = text_budget;
  return result;
}

}  // namespace kestrova::sidecar
