#pragma once
// What Outlook sends through Exchange as one "winmail.dat" (TNEF,
// application/ms-tnef): the message's bodies and its attached files, which a
// reader of the mail around it would otherwise see as that one file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sidecar/parse/message_body.h"

namespace kestrova::sidecar {

// Its bytes are views into the stream read, which must outlive them: a
// message embedded in one embedded in another holds no copy per level.
struct TnefAttachment {
  std::string name;           // its file name, long when it has one; empty when it has none
  std::string mime_type;      // as Outlook tagged it; often empty
  std::string_view data;      // the file's bytes
  std::string_view embedded;  // of a message embedded whole: its own TNEF stream
};

// Texts in UTF-8. The headers are those of a message embedded in another: the
// one Exchange sends has them in the mail around it.
struct TnefContent {
  std::string subject, from, to, cc, date;
  StoredBodies bodies;
  uint32_t code_page = 0;  // of its 8-bit texts, and of its attachments' text that names none
  std::vector<TnefAttachment> attachments;
  bool cut = false;  // a length or checksum lied: what came before it is kept, the rest is lost
};

// Whether `bytes` start as a TNEF stream does, whatever the file is named.
bool is_tnef(std::string_view bytes);

// Nothing when the bytes do not start as TNEF does. `code_page`: the
// enclosing message's, for a stream that names none. The attachments'
// bytes are views into `bytes`.
std::optional<TnefContent> read_tnef(std::string_view bytes, uint32_t code_page = 0);

}  // namespace kestrova::sidecar
