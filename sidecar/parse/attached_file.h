#pragma once
// A file attached to a mail, read alike whatever the mail's format (eml, msg,
// or the winmail.dat Outlook sends through Exchange), so that a search finds
// the words of an attached letter however it came: a message file (.eml,
// .msg) is read as an attached message, plain text adds its text, every other
// file is named only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sidecar/parse/message_text.h"
#include "sidecar/parse/text_budget.h"

namespace kestrova::sidecar {

// The attached files' text one mail file may add, its nested messages'
// included: the rest is left out and said to be.
inline constexpr size_t kAttachedTextBytes = size_t{16} << 20;

// Where a mail is read: how many messages hold it inside the file's own, and
// the budget every attached file's text in the file shares.
struct MailLevel {
  int depth;
  TextBudget& attached_text;

  MailLevel inside() const { return {depth + 1, attached_text}; }
};

struct AttachedFile {
  std::string_view name;       // empty when the mail gives none
  std::string_view mime_type;  // "type/subtype" as the mail gives it; may be empty
  std::string_view charset;    // of text, when the mail names it
  uint32_t code_page = 0;      // the mail's, for text whose charset is not named
  std::string_view bytes;      // needed only when is_readable_attachment
};

// Whether add_attached_file reads more than the name of a file so named and
// typed: callers fetch the bytes of only these.
bool is_readable_attachment(std::string_view name, std::string_view mime_type);

// Names `file` in `out` (when it has a name) and adds what it holds: an
// attached message (headers and bodies, counted against the nesting limit) or
// plain text (HTML reduced to text), after the bodies before it. Text past
// the file's budget is left out and `out` marked cut.
void add_attached_file(const AttachedFile& file, MailLevel at, MessageParts& out);

}  // namespace kestrova::sidecar
