#include "sidecar/parse/attached_file.h"

#include <glib.h>

#include <optional>

#include "sidecar/parse/eml_reader.h"
#include "sidecar/parse/html_text.h"
#include "sidecar/parse/msg_reader.h"
#include "sidecar/parse/rtf_text.h"
#include "sidecar/parse/text_charset.h"
#include "sidecar/parse/tnef_message.h"
#include "sidecar/parse/tnef_reader.h"
#include "sidecar/request_error.h"
#include "utils/utf8.h"

namespace kestrova::sidecar {

namespace {

constexpr std::string_view kCompoundFileSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::string_view kUtf16Mark = "\xFF\xFE";

bool equals_ignoring_case(std::string_view text, std::string_view word) {
  return text.size() == word.size() &&
         g_ascii_strncasecmp(text.data(), word.data(), text.size()) == 0;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view end) {
  return text.size() >= end.size() &&
         equals_ignoring_case(text.substr(text.size() - end.size()), end);
}

// The type without its parameters ("text/plain" of "text/plain; charset=utf-8").
std::string_view bare_type(std::string_view mime_type) {
  return trim_white_space(mime_type.substr(0, mime_type.find(';')));
}

bool is_message(std::string_view name, std::string_view type) {
  return ends_with_ignoring_case(name, ".eml") || ends_with_ignoring_case(name, ".msg") ||
         equals_ignoring_case(type, "message/rfc822") ||
         equals_ignoring_case(type, "application/vnd.ms-outlook");
}

bool is_rtf(std::string_view name, std::string_view type) {
  return equals_ignoring_case(type, "text/rtf") || equals_ignoring_case(type, "application/rtf") ||
         ends_with_ignoring_case(name, ".rtf");
}

// TNEF carries no types, and gateways send a page saved from a browser as
// application/octet-stream: its name says what it is.
bool is_html(std::string_view name, std::string_view type) {
  return equals_ignoring_case(type, "text/html") || ends_with_ignoring_case(name, ".htm") ||
         ends_with_ignoring_case(name, ".html");
}

bool is_text(std::string_view name, std::string_view type) {
  return (type.size() > 5 && equals_ignoring_case(type.substr(0, 5), "text/")) ||
         ends_with_ignoring_case(name, ".txt") || is_rtf(name, type) || is_html(name, type);
}

// A text file's bytes as UTF-8: in its named charset; else as Notepad's
// "Unicode" (UTF-16 with its mark), UTF-8, or the mail's code page.
std::string file_text(const AttachedFile& file) {
  if (!file.charset.empty()) return text_in_charset(file.bytes, file.charset);
  if (file.bytes.starts_with(kUtf16Mark)) return utf16le_to_utf8(file.bytes.substr(2));
  if (is_valid_utf8(file.bytes)) return std::string(file.bytes);
  return text_in_code_page(file.bytes, file.code_page);
}

std::optional<MessageParts> attached_message(std::string_view bytes, MailLevel at) {
  if (bytes.starts_with(kCompoundFileSignature)) return read_msg_message(bytes, at);
  return read_eml_message(bytes, at);
}

// RTF is read from its bytes: its \'hh escapes name their own code page.
std::string readable_text(const AttachedFile& file, std::string_view type) {
  if (is_rtf(file.name, type)) return rtf_text(file.bytes);
  std::string text = file_text(file);
  return is_html(file.name, type) ? html_to_text(text) : text;
}

void add_text(const AttachedFile& file, std::string_view type, MailLevel at, MessageParts& out) {
  std::string text = readable_text(file, type);
  if (trim_white_space(text).empty()) return;
  if (!at.budgets.attached_text.count(text)) {
    out.cut = true;
    return;
  }
  out.counted += text.size();
  out.bodies.push_back(std::move(text));
}

}  // namespace

bool is_readable_attachment(std::string_view name, std::string_view mime_type,
                            std::string_view head) {
  const std::string_view type = bare_type(mime_type);
  return is_tnef(head) || is_message(name, type) || is_text(name, type);
}

void add_attached_file(const AttachedFile& file, MailLevel at, MessageParts& out) {
  const bool tnef = is_tnef(file.bytes);
  if (tnef && may_read_attached(at, out) && add_tnef(file.bytes, at.inside(), out)) return;
  if (!file.name.empty()) out.attachments.push_back({std::string(file.name)});
  const std::string_view type = bare_type(file.mime_type);
  if (tnef) return;
  if (is_message(file.name, type)) {
    if (!may_read_attached(at, out)) return;
    // An attached mail too damaged to read stays a name, not the end of the
    // mail that carries it.
    try {
      if (auto message = attached_message(file.bytes, at.inside()))
        add_attached_message(out, std::move(*message), at);
    } catch (const RequestError&) {
      out.cut = true;
    }
  } else if (is_text(file.name, type)) {
    add_text(file, type, at, out);
  }
}

}  // namespace kestrova::sidecar
