#include "sidecar/parse/msg_reader.h"

#include <glib.h>
#include <gsf/gsf.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "sidecar/parse/attached_file.h"
#include "sidecar/parse/compound_file.h"
#include "sidecar/parse/eml_reader.h"
#include "sidecar/parse/message_body.h"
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
constexpr const char* kCompressedRtf = "__substg1.0_10090102";
constexpr const char* kSenderName = "0C1A";
constexpr const char* kSenderAddress = "0C1F";
constexpr const char* kSenderSmtpAddress = "5D01";
constexpr const char* kDisplayTo = "0E04";
constexpr const char* kDisplayCc = "0E03";
constexpr const char* kTransportHeaders = "007D";
constexpr const char* kAttachLongFilename = "3707";
constexpr const char* kAttachFilename = "3704";
constexpr const char* kAttachMimeTag = "370E";
constexpr const char* kAttachData = "__substg1.0_37010102";
constexpr const char* kMessageClass = "001A";
constexpr const char* kRecipientName = "3001";
constexpr const char* kRecipientAddress = "3003";
constexpr const char* kRecipientSmtpAddress = "39FE";
// The storage of a message attached to another, inside its attachment's storage.
constexpr const char* kAttachedMessage = "__substg1.0_3701000D";

// Fixed-size properties by their whole tag.
constexpr uint32_t kRecipientType = 0x0C150003;  // 1 To, 2 Cc, 3 Bcc
constexpr uint32_t kClientSubmitTime = 0x00390040;
constexpr uint32_t kDeliveryTime = 0x0E060040;
constexpr uint32_t kMessageCodePage = 0x3FFD0003;
constexpr uint32_t kInternetCodePage = 0x3FDE0003;
constexpr uint32_t kTo = 1, kCc = 2;

[[noreturn]] void unreadable() { throw RequestError(422, "the msg file cannot be read"); }

// A storage, the code page of its 8-bit (001E) strings (the message's own,
// which its recipients and attachments share), and what the file's streams
// may still be read for.
struct Folder {
  GsfInfile* storage;
  uint32_t code_page;
  TextBudget& reads;
};

std::optional<std::string> stream_bytes(const Folder& folder, const std::string& name) {
  return compound_stream(folder.storage, name, "msg", folder.reads);
}

// An attached file's bytes; one too large or damaged to read is left out, so
// the mail that carries it is read all the same.
std::string attached_bytes(const Folder& attachment, MessageParts& parts) {
  try {
    return stream_bytes(attachment, kAttachData).value_or("");
  } catch (const RequestError&) {
    parts.cut = true;
    return "";
  }
}

// The code page a message names for its strings, else `inherited` (0 when
// nothing names one: Windows-1252 then, the most common).
uint32_t strings_code_page(const FixedProperties& properties, uint32_t inherited) {
  for (const uint32_t tag : {kMessageCodePage, kInternetCodePage})
    if (const auto found = properties.find(tag); found != properties.end())
      if (const uint32_t code_page = property_long(found->second)) return code_page;
  return inherited;
}

std::string property_text(const Folder& folder, const char* tag) {
  const std::string stem = std::string("__substg1.0_") + tag;
  if (const auto unicode = stream_bytes(folder, stem + "001F")) return utf16le_to_utf8(*unicode);
  if (const auto narrow = stream_bytes(folder, stem + "001E"))
    return text_in_code_page(narrow->substr(0, narrow->find('\0')), folder.code_page);
  return "";
}

// `internet_code_page`: the one the message names for the body it sent, 0 when none.
StoredBodies stored_bodies(const Folder& message, uint32_t internet_code_page) {
  StoredBodies bodies;
  bodies.plain = property_text(message, kBody);
  const auto html = stream_bytes(message, std::string("__substg1.0_") + kHtmlBody + "0102");
  bodies.html = html ? html_body(*html, internet_code_page, message.code_page)
                     : property_text(message, kHtmlBody);
  bodies.compressed_rtf = stream_bytes(message, kCompressedRtf).value_or("");
  return bodies;
}

// An Exchange address ("/O=ORG/OU=...") is no mail address; only the SMTP one is shown.
std::string mail_address(const Folder& folder, const char* smtp_tag, const char* address_tag) {
  const std::string smtp = property_text(folder, smtp_tag);
  if (!smtp.empty()) return smtp;
  const std::string address = property_text(folder, address_tag);
  return address.find('@') == std::string::npos ? "" : address;
}

std::string sender(const Folder& message) {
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
Recipients recipients(const Folder& message) {
  Recipients found;
  for (int i = 0; i < gsf_infile_num_children(message.storage); ++i) {
    const GsfRef<GsfInput> storage = child_storage(message.storage, i, kRecipientPrefix);
    if (!storage) continue;
    const Folder recipient{GSF_INFILE(storage.get()), message.code_page, message.reads};
    const auto properties = read_fixed_properties(
        recipient.storage, PropertyStorage::kRecipientOrAttachment, recipient.reads);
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
std::string property_date(const FixedProperties& properties) {
  for (const uint32_t tag : {kClientSubmitTime, kDeliveryTime})
    if (const auto time = properties.find(tag); time != properties.end())
      if (auto text = property_time_text(time->second)) return *text;
  return "";
}

// The "Date:" line of the headers the message arrived with, when it kept them.
std::string transport_date(const Folder& message) {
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

MessageParts read_message(GsfInfile* message, PropertyStorage kind, uint32_t code_page,
                          MailLevel at);

// Outlook keeps a signed or encrypted mail as a message of this class whose
// one attachment, "smime.p7m", holds what was sent: the CMS message of an
// opaque signature or of an encryption, or the whole multipart/signed entity.
bool is_smime_message(const Folder& message) {
  const std::string message_class = property_text(message, kMessageClass);
  constexpr std::string_view kSmimeClass = "IPM.Note.SMIME";
  return message_class.size() >= kSmimeClass.size() &&
         g_ascii_strncasecmp(message_class.c_str(), kSmimeClass.data(), kSmimeClass.size()) == 0;
}

// What the smime.p7m of a signed or encrypted message holds, in place of the
// file. Its bodies stand for the message's own only when that has none: a
// multipart/signed one is also kept as the message's body.
void read_smime_attachment(const std::string& bytes, MailLevel at, MessageParts& parts) {
  MessageParts sent;
  if (!add_smime(bytes, at, sent)) add_mime_entity(bytes, at, sent);
  const bool no_body = std::all_of(parts.bodies.begin(), parts.bodies.end(),
                                   [](const auto& body) { return trim_white_space(body).empty(); });
  if (no_body) parts.bodies = std::move(sent.bodies);
  parts.attachments.insert(parts.attachments.end(), sent.attachments.begin(),
                           sent.attachments.end());
  parts.cut = parts.cut || sent.cut;
  parts.encrypted = parts.encrypted || sent.encrypted;
}

// Each attachment as attached_file.h reads files attached to a mail; a
// message attached is read as mails attached to a mail are, its headers and
// body after the body of the one it came with.
void read_attachments(const Folder& message, MailLevel at, MessageParts& parts) {
  const bool smime = is_smime_message(message);
  for (int i = 0; i < gsf_infile_num_children(message.storage); ++i) {
    const GsfRef<GsfInput> storage = child_storage(message.storage, i, kAttachmentPrefix);
    if (!storage) continue;
    const Folder attachment{GSF_INFILE(storage.get()), message.code_page, message.reads};
    std::string name = property_text(attachment, kAttachLongFilename);
    if (name.empty()) name = property_text(attachment, kAttachFilename);
    const GsfRef<GsfInput> attached(gsf_infile_child_by_name(attachment.storage, kAttachedMessage));
    if (attached && GSF_IS_INFILE(attached.get())) {
      if (!name.empty()) parts.attachments.push_back({std::move(name)});
      if (!may_read_attached(at, parts)) continue;
      add_attached_message(
          parts,
          read_message(GSF_INFILE(attached.get()), PropertyStorage::kAttachedMessage,
                       message.code_page, at.inside()),
          at);
      continue;
    }
    if (smime && g_ascii_strcasecmp(name.c_str(), "smime.p7m") == 0) {
      read_smime_attachment(attached_bytes(attachment, parts), at, parts);
      continue;
    }
    const std::string mime_type = property_text(attachment, kAttachMimeTag);
    const std::string head =
        compound_stream_head(attachment.storage, kAttachData, kAttachmentHeadBytes);
    const std::string bytes =
        is_readable_attachment(name, mime_type, head) ? attached_bytes(attachment, parts) : "";
    add_attached_file({name, mime_type, {}, message.code_page, bytes}, at, parts);
  }
}

MessageParts read_message(GsfInfile* storage, PropertyStorage kind, uint32_t code_page,
                          MailLevel at) {
  TextBudget& reads = at.budgets.stream_reads;
  const FixedProperties properties = read_fixed_properties(storage, kind, reads);
  const Folder message{storage, strings_code_page(properties, code_page), reads};
  MessageParts parts;
  parts.subject = property_text(message, kSubject);
  parts.from = sender(message);
  const Recipients listed = recipients(message);
  parts.to = listed.to.empty() ? property_text(message, kDisplayTo) : listed.to;
  parts.cc = listed.cc.empty() ? property_text(message, kDisplayCc) : listed.cc;
  parts.date = transport_date(message);
  if (parts.date.empty()) parts.date = property_date(properties);
  const auto internet = properties.find(kInternetCodePage);
  const uint32_t internet_code_page =
      internet == properties.end() ? 0 : property_long(internet->second);
  BodyText body = stored_body_text(stored_bodies(message, internet_code_page), reads);
  parts.bodies.push_back(std::move(body.text));
  parts.cut = parts.cut || body.cut;
  read_attachments(message, at, parts);
  // Streams past the file's read budget were left out as if absent.
  parts.cut = parts.cut || reads.cut();
  return parts;
}

bool has_text(const MessageParts& parts) {
  return !parts.subject.empty() || !parts.from.empty() ||
         std::any_of(parts.bodies.begin(), parts.bodies.end(),
                     [](const auto& body) { return !trim_white_space(body).empty(); });
}

}  // namespace

ParseResult read_msg(const std::filesystem::path& file) {
  const GsfRef<GsfInfile> root = open_compound_file(file, "msg");
  MailBudgets budgets;
  const MessageParts parts = read_message(root.get(), PropertyStorage::kMessage, 0, {0, budgets});
  if (!has_text(parts)) unreadable();
  return message_result(parts, "msg");
}

std::optional<MessageParts> read_msg_message(std::string_view bytes, MailLevel at) {
  const GsfRef<GsfInfile> root = compound_file_in_memory(bytes);
  if (!root) return std::nullopt;
  MessageParts parts = read_message(root.get(), PropertyStorage::kMessage, 0, at);
  if (!has_text(parts)) return std::nullopt;
  return parts;
}

}  // namespace kestrova::sidecar
