#pragma once
// The text of one part of a Word document (its body, a header, its notes)
// read as the part unpacks, so that a body of millions of elements never sits
// in memory whole: paragraphs one line each, numbered as the document numbers
// them; table cells apart by tabs, one row per line; a text box's paragraphs
// on lines of their own; field results apart from the words around them.
// Properties, field codes and text the tracked changes took away are left out.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sidecar/parse/docx_numbering.h"
#include "sidecar/parse/xml_stream.h"
#include "sidecar/parse/zip_package.h"

namespace kestrova::sidecar {

struct PartText {
  std::string text;
  bool cut = false;  // paragraphs past the limit, or past the package's budget, are missing
};

// Which of the part's root's children hold text to read: the body of a
// document, the normal notes of a notes part.
using ReadsChild = std::function<bool(XmlStream& child)>;

// The text of `part` up to `limit` bytes, whole paragraphs at a time: the
// text below the root's children that `reads_child` accepts, below a root of
// local name `root` when one is given. Paragraphs are numbered when
// `numbering` is given. Nothing for a part the package lacks. RequestError
// 422 when the part is not XML or its root is not the one named.
std::optional<PartText> read_part_text(const ZipPackage& package, const std::string& part,
                                       size_t limit, const ReadsChild& reads_child,
                                       std::string_view root = "",
                                       DocxNumbering* numbering = nullptr);

}  // namespace kestrova::sidecar
