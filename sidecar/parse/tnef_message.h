#pragma once
// What Outlook packed into a winmail.dat (TNEF) read as part of the mail it
// came with: its body, its attached files as attached_file.h reads them, and
// the messages embedded in it as attached messages.
#include <string_view>

#include "sidecar/parse/attached_file.h"
#include "sidecar/parse/message_text.h"

namespace kestrova::sidecar {

// Adds to `out`, the message at `at` that carries the winmail.dat `bytes`,
// what it holds after the bodies before it; a damaged stream keeps what came
// before the damage and marks `out` cut. False when `bytes` are no TNEF.
bool add_tnef(std::string_view bytes, MailLevel at, MessageParts& out);

}  // namespace kestrova::sidecar
