#pragma once
// The text of a Word document (docx) as Word shows it with its changes taken:
// the body's paragraphs in reading order, one line each, list items and
// numbered headings with their numbers; table cells apart by tabs, one row
// per line; a text box's paragraphs on lines of their own. Then, a blank
// line apart, its footnotes, its endnotes and its comments (one line per
// paragraph), and the text of its headers and footers, each once.
#include <filesystem>

#include "sidecar/parse/parse_result.h"

namespace kestrova::sidecar {

// Metadata: the package's core properties (format "docx"). RequestError 415
// naming the format of a file of another kind (text, PDF, RTF...); 422 for a
// file that is not a readable docx package, or one protected by a password.
ParseResult read_docx(const std::filesystem::path& file);

}  // namespace kestrova::sidecar
