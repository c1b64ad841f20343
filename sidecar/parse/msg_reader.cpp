#include "sidecar/parse/msg_reader.h"

#include <glib.h>
#include <gsf/gsf.h>

#include <memory>
#include <optional>

#include "sidecar/parse/html_text.h"
#include "sidecar/parse/message_text.h"
#include "sidecar/parse/text_charset.h"
#include "sidecar/request_error.h"
#include "utils/utf8.h"

namespace kestrova::sidecar {

namespace {

constexpr gsf_off_t kMaxStreamBytes = 64 << 20;
constexpr std::string_view kAttachmentPrefix = "__attach_version1.0_#";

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

struct ObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using Ref = std::unique_ptr<T, ObjectUnref>;

[[noreturn]] void unreadable() { throw RequestError(422, "the msg file cannot be read"); }

std::optional<std::string> stream_bytes(GsfInfile* folder, const std::string& name) {
  Ref<GsfInput> stream(gsf_infile_child_by_name(folder, name.c_str()));
  if (!stream) return std::nullopt;
  const gsf_off_t size = gsf_input_size(stream.get());
  if (size < 0 || size > kMaxStreamBytes) unreadable();
  if (size == 0) return std::string();
  const guint8* data = gsf_input_read(stream.get(), static_cast<size_t>(size), nullptr);
  if (!data) unreadable();
  return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
}

// UTF-16 little-endian, as the streams of type 001F hold it; a lone surrogate
// becomes U+FFFD and a closing NUL is dropped.
std::string from_utf16le(const std::string& bytes) {
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   static_cast<unsigned char>(bytes[i + 1]) << 8);
  while (!units.empty() && units.back() == u'\0') units.pop_back();
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF)
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    else if (c >= 0xD800 && c <= 0xDFFF)
      c = 0xFFFD;
    char buffer[6];
    out.append(buffer, static_cast<size_t>(g_unichar_to_utf8(static_cast<gunichar>(c), buffer)));
  }
  return out;
}

// Streams of type 001E hold the sender's code page, most often Windows-1252.
std::string from_code_page(const std::string& bytes) {
  return utf8_or_windows_1252(bytes.substr(0, bytes.find('\0')));
}

std::string property_text(GsfInfile* folder, const char* tag) {
  const std::string stem = std::string("__substg1.0_") + tag;
  if (const auto unicode = stream_bytes(folder, stem + "001F")) return from_utf16le(*unicode);
  if (const auto narrow = stream_bytes(folder, stem + "001E")) return from_code_page(*narrow);
  return "";
}

std::string html_body(GsfInfile* message) {
  if (const auto html = stream_bytes(message, std::string("__substg1.0_") + kHtmlBody + "0102"))
    return html_to_text(*html);
  return html_to_text(property_text(message, kHtmlBody));
}

std::string sender(GsfInfile* message) {
  const std::string name = property_text(message, kSenderName);
  std::string address = property_text(message, kSenderSmtpAddress);
  if (address.empty()) address = property_text(message, kSenderAddress);
  if (name.empty() || address.empty() || name == address) return name.empty() ? address : name;
  return name + " <" + address + ">";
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

std::vector<std::string> attachment_names(GsfInfile* message) {
  std::vector<std::string> names;
  for (int i = 0; i < gsf_infile_num_children(message); ++i) {
    const char* child = gsf_infile_name_by_index(message, i);
    if (!child || !std::string_view(child).starts_with(kAttachmentPrefix)) continue;
    Ref<GsfInput> storage(gsf_infile_child_by_index(message, i));
    if (!storage || !GSF_IS_INFILE(storage.get())) continue;
    std::string name = property_text(GSF_INFILE(storage.get()), kAttachLongFilename);
    if (name.empty()) name = property_text(GSF_INFILE(storage.get()), kAttachFilename);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

Ref<GsfInfile> open_compound_file(const std::filesystem::path& file) {
  GError* error = nullptr;
  Ref<GsfInput> input(gsf_input_stdio_new(file.c_str(), &error));
  if (input) {
    Ref<GsfInfile> compound(gsf_infile_msole_new(input.get(), &error));
    if (compound) return compound;
  }
  g_clear_error(&error);
  unreadable();
}

}  // namespace

ParseResult read_msg(const std::filesystem::path& file) {
  const Ref<GsfInfile> message = open_compound_file(file);
  MessageParts parts;
  parts.subject = property_text(message.get(), kSubject);
  parts.from = sender(message.get());
  parts.to = property_text(message.get(), kDisplayTo);
  parts.cc = property_text(message.get(), kDisplayCc);
  parts.date = transport_date(message.get());
  std::string body = property_text(message.get(), kBody);
  if (trim_white_space(body).empty()) body = html_body(message.get());
  if (parts.subject.empty() && parts.from.empty() && trim_white_space(body).empty()) unreadable();
  parts.bodies.push_back(std::move(body));
  parts.attachments = attachment_names(message.get());
  return message_result(parts, "msg");
}

}  // namespace kestrova::sidecar
