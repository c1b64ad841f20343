#pragma once
// An e-mail as text: its headers ("Subject: ", "From: ", "To: ", "Cc: ",
// "Date: ", each only when given), a blank line, then its bodies in order.
#include <string>
#include <string_view>
#include <vector>

#include "sidecar/parse/parse_result.h"

namespace kestrova::sidecar {

// Messages forwarded inside messages go a few levels deep; a file nesting
// them deeper is built to make a reader recurse, and the deeper ones are left out.
inline constexpr int kMaxMessageNesting = 16;

struct MessageParts {
  std::string subject;
  std::string from;
  std::string to;
  std::string cc;
  std::string date;                      // as the message writes it
  std::vector<std::string> bodies;       // text of the readable parts, in order
  std::vector<std::string> attachments;  // file names
  bool cut = false;        // some text was left out: messages nested past kMaxMessageNesting,
                           // or a body damaged or past its bound, kept up to there
  bool encrypted = false;  // a body is encrypted to its recipients and could not be read
};

// Whether a message at `depth` may have the messages attached to it read;
// when not, marks `out` cut. Asked before reading one, so that a file nesting
// them deeper never makes the reader recurse.
bool may_read_attached(int depth, MessageParts& out);

// `inner`, a message attached to `out`, as one body of `out` after the bodies
// before it; its attachments count as `out`'s, and so do what it left out and
// an encrypted body.
void add_attached_message(MessageParts& out, MessageParts inner);

// "Name <address>", or the one of them that is given (a sender or recipient).
std::string named_address(const std::string& name, const std::string& address);

// The headers' lines, a blank line, then the bodies apart by blank lines.
std::string message_text(const MessageParts& message);

// Metadata: {"format", "subject", "from", "to", "cc", "date", "attachments",
// "truncated", "encrypted"}, null for the headers the message lacks.
ParseResult message_result(const MessageParts& message, std::string_view format);

}  // namespace kestrova::sidecar
