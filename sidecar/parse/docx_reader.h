#pragma once
// The text of a Word document (docx) as Word shows it with its changes taken:
// the body's paragraphs in reading order, one line each, list items and
// numbered headings with their numbers; table cells apart by tabs, one row
// per line; a text box's paragraphs on lines of their own. Then, a blank
// line apart, its footnotes, its endnotes and its comments (one line per
// paragraph), and the text of its headers and footers, each once.
// Parts are read as they unpack, so a long document costs little memory;
// past the text budget, the paragraphs that fit are kept and the metadata
// says the text was cut.
#include <cstddef>
#include <filesystem>

#include "sidecar/parse/parse_result.h"

namespace kestrova::sidecar {

// Thousands of pages, far more than a person reads, and still a text the
// page can store, search and send on in one request.
inline constexpr size_t kDocumentTextBudget = size_t{16} << 20;

// Metadata: the package's core properties (format "docx") and "truncated";
// when true, also "text_budget_bytes". RequestError 415 naming the format of
// a file of another kind (text, PDF, RTF...); 422 for a file that is not a
// readable docx package, or one protected by a password.
ParseResult read_docx(const std::filesystem::path& file, size_t text_budget = kDocumentTextBudget);

}  // namespace kestrova::sidecar
