#pragma once
// A file attached to a mail, read alike whatever the mail's format (eml, msg,
// or the winmail.dat Outlook sends through Exchange), so that a search finds
// the words of an attached letter however it came: a message file (.eml,
// .msg) is read as an attached message, a winmail.dat (known by its first
// bytes, whatever a gateway renamed it to) as what it packs, plain text and
// HTML (known by type or name) add their text, every other file is named only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sidecar/parse/message_text.h"

namespace kestrova::sidecar {

struct AttachedFile {
  std::string_view name;       // empty when the mail gives none
  std::string_view mime_type;  // "type/subtype" as the mail gives it; may be empty
  std::string_view charset;    // of text, when the mail names it
  uint32_t code_page = 0;      // the mail's, for text whose charset is not named
  std::string_view bytes;      // needed only when is_readable_attachment
};

// The first bytes of a file that tell what it holds, whatever it is named.
inline constexpr size_t kAttachmentHeadBytes = 8;

// Whether add_attached_file reads more than the name of a file so named and
// typed that starts with `head` (its first kAttachmentHeadBytes, or all of a
// shorter file): callers fetch the bytes of only these.
bool is_readable_attachment(std::string_view name, std::string_view mime_type,
                            std::string_view head);

// Names `file` in `out` (when it has a name) and adds what it holds: an
// attached message (headers and bodies, counted against the nesting limit) or
// plain text (HTML reduced to text), after the bodies before it; a winmail.dat
// adds its body and files one level inside `at`, in place of its own name.
// Text past the file's budget is left out and `out` marked cut.
void add_attached_file(const AttachedFile& file, MailLevel at, MessageParts& out);

}  // namespace kestrova::sidecar
