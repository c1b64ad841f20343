#pragma once
// The text of an Outlook message (msg): the compound file's property streams
// for subject, sender, recipients (with their addresses from the recipient
// table) and body (HTML reduced to text when there is no plain body, else the
// compressed RTF's text); 8-bit strings in the code page the message names;
// the date from the transport headers, else from when the message was sent or
// delivered; attachments are named only.
#include <filesystem>

#include "sidecar/parse/parse_result.h"

namespace kestrova::sidecar {

// RequestError 422 for a file that is not a compound file or holds no message.
ParseResult read_msg(const std::filesystem::path& file);

}  // namespace kestrova::sidecar
