#pragma once
// The text of an RTF document, as Outlook keeps message bodies: paragraphs
// and line breaks as new lines, tabs and table cells as tabs, characters from
// \uN and from \'hh bytes in the code page of their font or of the document
// (\ansicpg); no font, colour or style tables, pictures or field codes. A body
// that encapsulates HTML (\fromhtml1) gives that HTML's text instead.
#include <string>
#include <string_view>

namespace kestrova::sidecar {

// Never fails: what is not RTF reads as text with its braces and control words left out.
std::string rtf_text(std::string_view rtf);

}  // namespace kestrova::sidecar
