/*
 * Turns a read TNEF stream into parts of the message that carried it: add_tnef reads the stream
 * and add_content appends its body and cut mark, then hands each attachment to add_attached_file
 * with the stream's code page or, when it holds an embedded stream, to add_embedded. add_embedded
 * reads that inner stream with the outer code page as its fallback and adds it one level deeper.
 */
#include "sidecar/parse/tnef_message.h"

#include "sidecar/parse/message_body.h"
#include "sidecar/parse/tnef_reader.h"

namespace kestrova::sidecar {

namespace {

// Declared ahead because add_content and add_embedded call each other.
void add_content(const TnefContent& tnef, MailLevel at, MessageParts& out);

// A message Outlook embedded whole, read as a message attached to `out`.
void add_embedded(std::string_view bytes, uint32_t code_page, MailLevel at, MessageParts& out) {
  if (!may_read_attached(at, out)) return;
  const auto tnef = read_tnef(bytes, code_page);
  if (!tnef) return;
  MessageParts inner;
  inner.subject = tnef->subject;
  inner.from = tnef->from;
  inner.to = tnef->to;
  inner.cc = tnef->cc;
  inner.date = tnef->date;
  // The inner headers come from the embedded stream itself.
  add_content(*tnef, at.inside(), inner);
  add_attached_message(out, std::move(inner), at);
}

void add_content(const TnefContent& tnef, MailLevel at, MessageParts& out) {
  BodyText body = stored_body_text(tnef.bodies, at.budgets.stream_reads);
  out.bodies.push_back(std::move(body.text));
  out.cut = out.cut || body.cut || tnef.cut;
  for (const TnefAttachment& attachment : tnef.attachments) {
    if (!attachment.embedded.empty())
      add_embedded(attachment.embedded, tnef.code_page, at, out);
    else
      add_attached_file(
          {attachment.name, attachment.mime_type, {}, tnef.code_page, attachment.data}, at, out);
  }
}

}  // namespace

bool add_tnef(std::string_view bytes, MailLevel at, MessageParts& out) {
  const auto tnef = read_tnef(bytes);
  if (!tnef) return false;
  add_content(*tnef, at, out);
  return true;
}

}  // namespace kestrova::sidecar
