#pragma once
// The text of a Word document (docx): the body's paragraphs in reading order,
// one line each; table cells apart by tabs, one row per line. Then the text
// of its headers and footers, each once, a blank line apart.
#include <filesystem>

#include "sidecar/parse/parse_result.h"

namespace kestrova::sidecar {

// Metadata: the package's core properties (format "docx"). RequestError 422
// for a file that is not a readable docx package.
ParseResult read_docx(const std::filesystem::path& file);

}  // namespace kestrova::sidecar
