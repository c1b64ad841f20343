#pragma once
// The text of a Word document (docx): the body's paragraphs in reading order,
// one line each; table cells apart by tabs, one row per line. Then, a blank
// line apart, its footnotes, its endnotes and its comments (one line per
// paragraph), and the text of its headers and footers, each once.
#include <filesystem>

#include "sidecar/parse/parse_result.h"

namespace kestrova::sidecar {

// Metadata: the package's core properties (format "docx"). RequestError 422
// for a file that is not a readable docx package, or one protected by a password.
ParseResult read_docx(const std::filesystem::path& file);

}  // namespace kestrova::sidecar
