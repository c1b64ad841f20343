#include "sidecar/parse/msg_reader.h"

#include <glib.h>
#include <gsf/gsf.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "sidecar/parse/compound_file.h"
#include "sidecar/parse/html_text.h"
#include "sidecar/parse/message_text.h"
#include "sidecar/parse/msg_fixed_properties.h"
#include "sidecar/parse/text_charset.h"
#include "sidecar/request_error.h"
#include "utils/utf8.h"

namespace kestrova::sidecar {

namespace {

constexpr std::string_view kAttachmentPrefix = "__attach_version1.0_#";
constexpr std::string_view kRecipientPrefix = "__recip_version1.0_#";

// Property tags (high half) of the streams read, named "__substg1.0_<tag><type>".
constexpr const char* kSubject = "0037";
constexpr const char* kBody = "1000";
constexpr const char* kHtmlBody = "1013";
constexpr const char* kSenderName = "0C1A";
constexpr const char* kSenderAddress = "0C1F";
constexpr const char* kSenderSmtpAddress = "5D01";
constexpr const char* kDisplayTo = "0E04";
constexpr const char* kDisplayCc = "0E03";
constexpr const char* kTransportHeaders = "007D";
constexpr const char* kAttachLongFilename = "3707";
constexpr const char* kAttachFilename = "3704";
constexpr const char* kRecipientName = "3001";
constexpr const char* kRecipientAddress = "3003";
constexpr const char* kRecipientSmtpAddress = "39FE";
// The storage of a message attached to another, inside its attachment's storage.
constexpr const char* kAttachedMessage = "__substg1.0_3701000D";

// Fixed-size properties by their whole tag.
constexpr uint32_t kRecipientType = 0x0C150003;  // 1 To, 2 Cc, 3 Bcc
constexpr uint32_t kClientSubmitTime = 0x00390040;
constexpr uint32_t kDeliveryTime = 0x0E060040;
constexpr uint32_t kTo = 1, kCc = 2;

[[noreturn]] void unreadable() { throw RequestError(422, "the msg file cannot be read"); }

std::optional<std::string> stream_bytes(GsfInfile* folder, const std::string& name) {
  return compound_stream(folder, name, "msg");
}

// Streams of type 001E hold the sender's code page, most often Windows-1252.
std::string from_code_page(const std::string& bytes) {
  return utf8_or_windows_1252(bytes.substr(0, bytes.find('\0')));
}

std::string property_text(GsfInfile* folder, const char* tag) {
  const std::string stem = std::string("__substg1.0_") + tag;
  if (const auto unicode = stream_bytes(folder, stem + "001F")) return utf16le_to_utf8(*unicode);
  if (const auto narrow = stream_bytes(folder, stem + "001E")) return from_code_page(*narrow);
  return "";
}

std::string html_body(GsfInfile* message) {
  if (const auto html = stream_bytes(message, std::string("__substg1.0_") + kHtmlBody + "0102"))
    return html_to_text(*html);
  return html_to_text(property_text(message, kHtmlBody));
}

// "Name <address>", or the one of them that is given.
std::string named_address(const std::string& name, const std::string& address) {
  if (name.empty() || address.empty() || name == address) return name.empty() ? address : name;
  return name + " <" + address + ">";
}

// An Exchange address ("/O=ORG/OU=...") is no mail address; only the SMTP one is shown.
std::string mail_address(GsfInfile* folder, const char* smtp_tag, const char* address_tag) {
  const std::string smtp = property_text(folder, smtp_tag);
  if (!smtp.empty()) return smtp;
  const std::string address = property_text(folder, address_tag);
  return address.find('@') == std::string::npos ? "" : address;
}

std::string sender(GsfInfile* message) {
  return named_address(property_text(message, kSenderName),
                       mail_address(message, kSenderSmtpAddress, kSenderAddress));
}

// The storage of child `index` of `storage` when its name starts with
// `prefix`, else null.
GsfRef<GsfInput> child_storage(GsfInfile* storage, int index, std::string_view prefix) {
  const char* name = gsf_infile_name_by_index(storage, index);
  if (!name || !std::string_view(name).starts_with(prefix)) return nullptr;
  GsfRef<GsfInput> child(gsf_infile_child_by_index(storage, index));
  return child && GSF_IS_INFILE(child.get()) ? std::move(child) : nullptr;
}

struct Recipients {
  std::string to;
  std::string cc;
};

// From the recipient table, each with its address: the display lines
// ("To", "Cc") hold only the names.
Recipients recipients(GsfInfile* message) {
  Recipients found;
  for (int i = 0; i < gsf_infile_num_children(message); ++i) {
    const GsfRef<GsfInput> storage = child_storage(message, i, kRecipientPrefix);
    if (!storage) continue;
    GsfInfile* recipient = GSF_INFILE(storage.get());
    const auto properties =
        read_fixed_properties(recipient, PropertyStorage::kRecipientOrAttachment);
    const auto type = properties.find(kRecipientType);
    const uint32_t kind = type == properties.end() ? kTo : property_long(type->second);
    std::string* line = kind == kTo ? &found.to : kind == kCc ? &found.cc : nullptr;
    const std::string entry =
        named_address(property_text(recipient, kRecipientName),
                      mail_address(recipient, kRecipientSmtpAddress, kRecipientAddress));
    if (line && !entry.empty()) *line += (line->empty() ? "" : ", ") + entry;
  }
  return found;
}

// When the client sent it, else when it was delivered: a message saved before
// sending, or moved between stores, has no transport headers.
std::string property_date(GsfInfile* message, PropertyStorage kind) {
  const auto properties = read_fixed_properties(message, kind);
  for (const uint32_t tag : {kClientSubmitTime, kDeliveryTime})
    if (const auto time = properties.find(tag); time != properties.end())
      if (auto text = property_time_text(time->second)) return *text;
  return "";
}

// The "Date:" line of the headers the message arrived with, when it kept them.
std::string transport_date(GsfInfile* message) {
  const std::string headers = property_text(message, kTransportHeaders);
  for (size_t start = 0; start < headers.size();) {
    const size_t end = std::min(headers.find('\n', start), headers.size());
    const std::string_view line(headers.data() + start, end - start);
    if (line.size() > 5 && g_ascii_strncasecmp(line.data(), "date:", 5) == 0)
      return std::string(trim_white_space(line.substr(5)));
    start = end + 1;
  }
  return "";
}

MessageParts read_message(GsfInfile* message, PropertyStorage kind, int depth);

// Each attachment's file name; a message attached is read as mails attached
// to a mail are, its headers and body after the body of the one it came with.
void read_attachments(GsfInfile* message, int depth, MessageParts& parts) {
  for (int i = 0; i < gsf_infile_num_children(message); ++i) {
    const GsfRef<GsfInput> storage = child_storage(message, i, kAttachmentPrefix);
    if (!storage) continue;
    GsfInfile* attachment = GSF_INFILE(storage.get());
    std::string name = property_text(attachment, kAttachLongFilename);
    if (name.empty()) name = property_text(attachment, kAttachFilename);
    if (!name.empty()) parts.attachments.push_back(std::move(name));
    const GsfRef<GsfInput> attached(gsf_infile_child_by_name(attachment, kAttachedMessage));
    if (!attached || !GSF_IS_INFILE(attached.get()) || !may_read_attached(depth, parts)) continue;
    add_attached_message(parts, read_message(GSF_INFILE(attached.get()),
                                             PropertyStorage::kAttachedMessage, depth + 1));
  }
}

MessageParts read_message(GsfInfile* message, PropertyStorage kind, int depth) {
  MessageParts parts;
  parts.subject = property_text(message, kSubject);
  parts.from = sender(message);
  const Recipients listed = recipients(message);
  parts.to = listed.to.empty() ? property_text(message, kDisplayTo) : listed.to;
  parts.cc = listed.cc.empty() ? property_text(message, kDisplayCc) : listed.cc;
  parts.date = transport_date(message);
  if (parts.date.empty()) parts.date = property_date(message, kind);
  std::string body = property_text(message, kBody);
  if (trim_white_space(body).empty()) body = html_body(message);
  parts.bodies.push_back(std::move(body));
  read_attachments(message, depth, parts);
  return parts;
}

}  // namespace

ParseResult read_msg(const std::filesystem::path& file) {
  const GsfRef<GsfInfile> root = open_compound_file(file, "msg");
  const MessageParts parts = read_message(root.get(), PropertyStorage::kMessage, 0);
  const bool no_text = std::all_of(parts.bodies.begin(), parts.bodies.end(),
                                   [](const auto& body) { return trim_white_space(body).empty(); });
  if (parts.subject.empty() && parts.from.empty() && no_text) unreadable();
  return message_result(parts, "msg");
}

}  // namespace kestrova::sidecar
