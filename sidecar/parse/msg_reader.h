#pragma once
// The text of an Outlook message (msg): the compound file's property streams
// for subject, sender, recipients (with their addresses from the recipient
// table) and body (HTML reduced to text when there is no plain body, else the
// compressed RTF's text); 8-bit strings in the code page the message names;
// the date from the transport headers, else from when the message was sent or
// delivered; attached files as attached_file.h reads them, and what the
// smime.p7m of a signed or encrypted message holds.
#include <filesystem>
#include <optional>
#include <string_view>

#include "sidecar/parse/attached_file.h"
#include "sidecar/parse/message_text.h"
#include "sidecar/parse/parse_result.h"

namespace kestrova::sidecar {

// RequestError 422 for a file that is not a compound file or holds no message.
ParseResult read_msg(const std::filesystem::path& file);

// The message in `bytes` (a .msg file attached to a mail), read at `at`;
// nothing when they hold no compound file or no message. RequestError 422 as
// read_msg for a stream it cannot read.
std::optional<MessageParts> read_msg_message(std::string_view bytes, MailLevel at);

}  // namespace kestrova::sidecar
