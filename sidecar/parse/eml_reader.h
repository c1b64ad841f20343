#pragma once
// The text of an e-mail file (eml, MIME): its headers and its readable parts,
// the plain text of an alternative where there is one, HTML reduced to text
// otherwise, the text of attached messages and the header lines a bounce
// returns, what Outlook packed into a winmail.dat (TNEF), and the message an
// S/MIME signature wraps (an encrypted one is said to be, under "encrypted");
// attached files as attached_file.h reads them.
#include <filesystem>
#include <optional>
#include <string_view>

#include "sidecar/parse/attached_file.h"
#include "sidecar/parse/message_text.h"
#include "sidecar/parse/parse_result.h"

namespace kestrova::sidecar {

// RequestError 422 for a file GMime finds no message in.
ParseResult read_eml(const std::filesystem::path& file);

// The message in `bytes` (an .eml file attached to a mail), read at `at`;
// nothing when they hold no mail headers.
std::optional<MessageParts> read_eml_message(std::string_view bytes, MailLevel at);

// The MIME entity in `bytes` (a message's body with its own headers) read into
// `out` as parts of the message at `at`.
void add_mime_entity(std::string_view bytes, MailLevel at, MessageParts& out);

// The S/MIME message in `der` (DER CMS): a signed one's entity read into
// `out` one level inside `at` (it may be signed again), an encrypted one said
// to be. False when `der` is neither.
bool add_smime(std::string_view der, MailLevel at, MessageParts& out);

}  // namespace kestrova::sidecar
