#pragma once
// Outlook keeps a message's body in up to three forms (plain, HTML,
// compressed RTF), in a msg file and in TNEF alike, and often only some of
// them: the reader takes the first that holds text.
#include <cstdint>
#include <string>
#include <string_view>

#include "sidecar/parse/text_budget.h"

namespace kestrova::sidecar {

struct StoredBodies {
  std::string plain;           // text
  std::string html;            // markup in UTF-8; empty when there is none
  std::string compressed_rtf;  // the compressed-RTF stream; empty when there is none
};

struct BodyText {
  std::string text;
  bool cut = false;  // the compressed RTF ended early or passed its bound; what it held is kept
};

// An HTML body kept as bytes, as UTF-8: in the code page the message states
// for it (its internet code page), else in the charset its markup declares,
// else in the code page of the message's strings (0 when none is named).
std::string html_body(std::string_view bytes, uint32_t internet_code_page,
                      uint32_t strings_code_page);

// The plain body when it holds text, else the HTML one reduced to text, else
// the RTF's text (or that of the HTML it encapsulates); empty when none reads.
// The RTF unpacks only as far as `unpacked`, the bytes the file may still be
// read for, has room, and counts against it.
BodyText stored_body_text(const StoredBodies& bodies, TextBudget& unpacked);

}  // namespace kestrova::sidecar
