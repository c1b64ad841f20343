#pragma once
// An e-mail as text: its headers ("Subject: ", "From: ", "To: ", "Cc: ",
// "Date: ", each only when given), the names of its attached files on one
// line ("Attachments: a.pdf, b.jpg") as mail clients list them, a blank line,
// then its bodies in order.
#include <string>
#include <string_view>
#include <vector>

#include "sidecar/parse/parse_result.h"
#include "sidecar/parse/text_budget.h"

namespace kestrova::sidecar {

// Messages forwarded inside messages go a few levels deep; a file nesting
// them deeper is built to make a reader recurse, and the deeper ones are left out.
inline constexpr int kMaxMessageNesting = 16;

// The attached files' and messages' text one mail file may add, its nested
// messages' included: the rest is left out and said to be.
inline constexpr size_t kAttachedTextBytes = size_t{16} << 20;

// What the streams of one mail file's compound files (an .msg and the .msg
// files inside it) may be read for together. Each stream is read once in a
// real file; directory entries pointing many times at one stream are written
// to make a small file read as gigabytes.
inline constexpr size_t kMailStreamReadBytes = size_t{256} << 20;

// What one mail file may add and read, shared by every message inside it.
struct MailBudgets {
  TextBudget attached_text{kAttachedTextBytes};
  TextBudget stream_reads{kMailStreamReadBytes};
};

// Where a mail is read: how many messages hold it inside the file's own, and
// the budgets of the file.
struct MailLevel {
  int depth;
  MailBudgets& budgets;

  MailLevel inside() const { return {depth + 1, budgets}; }
};

struct AttachedName {
  std::string name;
  // Attached to a message attached to this one, whose own text lists it.
  bool inside_attached_message = false;
};

struct MessageParts {
  std::string subject;
  std::string from;
  std::string to;
  std::string cc;
  std::string date;                       // as the message writes it
  std::vector<std::string> bodies;        // text of the readable parts, in order
  std::vector<AttachedName> attachments;  // of the files, in order
  bool cut = false;        // some text was left out: messages nested past kMaxMessageNesting,
                           // or a body damaged or past its bound, kept up to there
  bool encrypted = false;  // a body is encrypted to its recipients and could not be read
  size_t counted = 0;      // bytes of its text already counted against the attached-text budget
};

// Whether what a message at `at` wraps (a signed entity, an attached message)
// may be read one level inside it: not past the nesting limit; when not, marks
// `out` cut. Asked before reading it, so that a file nesting them deeper never
// makes the reader recurse.
bool may_nest(MailLevel at, MessageParts& out);

// The same for the messages attached to it, which are also left out (and
// `out` marked cut) once the attached text is cut.
bool may_read_attached(MailLevel at, MessageParts& out);

// `inner`, a message attached to `out`, as one body of `out` after the bodies
// before it, its text counted against the budget of `at` (when it does not
// fit, left out and `out` marked cut); its attachments count as `out`'s, and
// so do what it left out and an encrypted body.
void add_attached_message(MessageParts& out, MessageParts inner, MailLevel at);

// "Name <address>", or the one of them that is given (a sender or recipient).
std::string named_address(const std::string& name, const std::string& address);

// The headers' lines, the line of the files attached to the message itself
// (those of its attached messages are in their own text), a blank line, then
// the bodies apart by blank lines.
std::string message_text(const MessageParts& message);

// Metadata: {"format", "subject", "from", "to", "cc", "date", "attachments"
// (the names of every file, its attached messages' too), "truncated",
// "encrypted"}, null for the headers the message lacks.
ParseResult message_result(const MessageParts& message, std::string_view format);

}  // namespace kestrova::sidecar
