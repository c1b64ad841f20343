/*
 * Builds the text and metadata of a mail from MessageParts: header lines, an attachments line and
 * bodies with CR LF turned to LF. Nested messages are folded into their holder by
 * add_attached_message under the file's attached-text budget, after may_nest or may_read_attached
 * has allowed the recursion.
 */
#include "sidecar/parse/message_text.h"

#include <algorithm>
#include <array>
#include <utility>

#include "utils/utf8.h"

namespace kestrova::sidecar {

namespace {

// The value is held by reference, so a Header must not outlive the MessageParts it was built from.
struct Header {
  std::string_view label;
  std::string_view key;
  const std::string& value;
};

nlohmann::ordered_json text_or_null(const std::string& text) {
  return text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(text);
}

// Messages end their lines with CR LF; the text ends them with LF alone.
std::string with_line_feeds(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

std::array<Header, 5> headers_of(const MessageParts& message) {
  return {{{"Subject", "subject", message.subject},
           {"From", "from", message.from},
           {"To", "to", message.to},
           {"Cc", "cc", message.cc},
           {"Date", "date", message.date}}};
}

// A file's name on the one line of them: a line break in a name (an encoded
// word may hold one) must not end the line, so each run of control
// characters reads as one space.
std::string on_one_line(std::string_view name) {
  std::string out;
  for (const char c : trim_white_space(name)) {
    // For "a\r\nb.pdf" the CR and LF together become one space, giving "a b.pdf".
    const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    if (!control)
      out += c;
    else if (!out.ends_with(' '))
      out += ' ';
  }
  return out;
}

std::string attachments_line(const MessageParts& message) {
  std::string names;
  for (const auto& attached : message.attachments)
    if (!attached.inside_attached_message)
      names += (names.empty() ? "" : ", ") + on_one_line(attached.name);
  return names.empty() ? "" : "Attachments: " + names + "\n";
}

}  // namespace

std::string named_address(const std::string& name, const std::string& address) {
  // When one is missing or both are equal only one is shown: ("Ann", "") gives "Ann", ("a@b",
  // "a@b") gives "a@b".
  if (name.empty() || address.empty() || name == address) return name.empty() ? address : name;
  return name + " <" + address + ">";
}

std::string message_text(const MessageParts& message) {
  std::string text;
  for (const auto& header : headers_of(message))
    if (!header.value.empty()) text += std::string(header.label) + ": " + header.value + "\n";
  text += attachments_line(message);
  for (const auto& body : message.bodies) {
    const std::string_view trimmed = trim_white_space(body);
    if (!trimmed.empty()) text += "\n" + with_line_feeds(trimmed) + "\n";
  }
  return std::string(trim_white_space(text));
}

bool may_nest(MailLevel at, MessageParts& out) {
  if (at.depth < kMaxMessageNesting) return true;
  out.cut = true;
  return false;
}

bool may_read_attached(MailLevel at, MessageParts& out) {
  if (!may_nest(at, out)) return false;
  if (!at.budgets.attached_text.cut()) return true;
  out.cut = true;
  return false;
}

void add_attached_message(MessageParts& out, MessageParts inner, MailLevel at) {
  std::string text = message_text(inner);
  // The files and messages inside it counted their own text already.
  const size_t own = text.size() - std::min(text.size(), inner.counted);
  if (at.budgets.attached_text.count(own)) {
    // The whole text is recorded as counted, so a holder one level up charges none of it again.
    out.counted += text.size();
    out.bodies.push_back(std::move(text));
  } else {
    out.cut = true;
  }
  for (auto& attached : inner.attachments)
    out.attachments.push_back({std::move(attached.name), true});
  out.cut = out.cut || inner.cut;
  out.encrypted = out.encrypted || inner.encrypted;
}

ParseResult message_result(const MessageParts& message, std::string_view format) {
  ParseResult result;
  result.text = message_text(message);
  result.metadata["format"] = format;
  for (const auto& header : headers_of(message))
    result.metadata[std::string(header.key)] = text_or_null(header.value);
  result.metadata["attachments"] = nlohmann::ordered_json::array();
  for (const auto& attached : message.attachments)
    result.metadata["attachments"].push_back(attached.name);
  result.metadata["truncated"] = message.cut;
  result.metadata["encrypted"] = message.encrypted;
  return result;
}

}  // namespace kestrova::sidecar
