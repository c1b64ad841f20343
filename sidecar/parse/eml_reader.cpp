#include "sidecar/parse/eml_reader.h"

#include <fcntl.h>
#include <gmime/gmime.h>

#include <iterator>
#include <memory>
#include <optional>

#include "sidecar/file_head.h"
#include "sidecar/parse/attached_file.h"
#include "sidecar/parse/cms_content.h"
#include "sidecar/parse/html_text.h"
#include "sidecar/parse/mail_header_end.h"
#include "sidecar/parse/message_text.h"
#include "sidecar/parse/text_charset.h"
#include "sidecar/parse/tnef_message.h"
#include "sidecar/parse/tnef_reader.h"
#include "sidecar/request_error.h"
#include "utils/utf8.h"

namespace kestrova::sidecar {

namespace {

struct ObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using Ref = std::unique_ptr<T, ObjectUnref>;

struct GFree {
  void operator()(void* memory) const { g_free(memory); }
};

[[noreturn]] void unreadable() { throw RequestError(422, "the eml file cannot be read"); }

std::string owned_text(char* text) {
  std::unique_ptr<char, GFree> owned(text);
  return owned ? std::string(owned.get()) : std::string();
}

const char* or_empty(const char* text) { return text ? text : ""; }

std::string addresses(InternetAddressList* list) {
  return list ? owned_text(internet_address_list_to_string(list, nullptr, FALSE)) : "";
}

// The addresses of a header as gmime reads them; when it reads none (a sender
// with the empty address "<>") or keeps an encoded word undecoded (one word
// encoding the whole address), the header's decoded text read again as
// addresses, or else as it stands.
std::string address_header(GMimeMessage* message, const char* name, InternetAddressList* list) {
  const auto readable = [](const std::string& text) {
    return !text.empty() && text.find("=?") == std::string::npos;
  };
  std::string parsed = addresses(list);
  const char* decoded = g_mime_object_get_header(GMIME_OBJECT(message), name);
  if (readable(parsed) || !decoded) return parsed;
  const Ref<InternetAddressList> again(internet_address_list_parse(nullptr, decoded));
  std::string reparsed = addresses(again.get());
  return readable(reparsed) ? reparsed : std::string(trim_white_space(decoded));
}

using ParserOptions = std::unique_ptr<GMimeParserOptions, decltype(&g_mime_parser_options_free)>;

ParserOptions parser_options() {
  ParserOptions options(g_mime_parser_options_new(), g_mime_parser_options_free);
  // Headers in raw 8-bit text, not encoded as the format asks, are read the same way as bodies.
  const char* fallbacks[] = {"utf-8", "windows-1252", nullptr};
  g_mime_parser_options_set_fallback_charsets(options.get(), fallbacks);
  return options;
}

// The part's content decoded from its transfer encoding.
std::string part_bytes(GMimeObject* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
  if (!content) return "";
  Ref<GMimeStream> stream(g_mime_stream_mem_new());
  if (g_mime_data_wrapper_write_to_stream(content, stream.get()) < 0) return "";
  const GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// The first bytes of the part's content, of which only as much is decoded
// from its transfer encoding as they need.
std::string part_head(GMimeObject* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part));
  GMimeStream* encoded = content ? g_mime_data_wrapper_get_stream(content) : nullptr;
  if (!encoded) return "";
  const Ref<GMimeStream> view(
      g_mime_stream_substream(encoded, encoded->bound_start, encoded->bound_end));
  const Ref<GMimeStream> decoded(g_mime_stream_filter_new(view.get()));
  const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(content);
  if (encoding == GMIME_CONTENT_ENCODING_BASE64 ||
      encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
      encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
    const Ref<GMimeFilter> decoder(g_mime_filter_basic_new(encoding, FALSE));
    g_mime_stream_filter_add(GMIME_STREAM_FILTER(decoded.get()), decoder.get());
  }
  std::string head(kAttachmentHeadBytes, '\0');
  size_t filled = 0;
  while (filled < head.size()) {
    const ssize_t got =
        g_mime_stream_read(decoded.get(), head.data() + filled, head.size() - filled);
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  head.resize(filled);
  return head;
}

// The part's text, decoded from its charset; gmime's own reading drops what
// the declared charset cannot hold.
std::string part_text(GMimeObject* part) {
  const char* charset = g_mime_object_get_content_type_parameter(part, "charset");
  return text_in_charset(part_bytes(part), charset ? charset : "");
}

bool is_type(GMimeObject* part, const char* type, const char* subtype) {
  return g_mime_content_type_is_type(g_mime_object_get_content_type(part), type, subtype);
}

void collect(GMimeObject* part, MailLevel at, MessageParts& out);

// The plain text when the message offers it, else the first alternative that
// gives text; the files of every alternative (the pictures an html one shows
// inline) are the message's attachments all the same.
void collect_alternative(GMimeMultipart* alternatives, MailLevel at, MessageParts& out) {
  const int count = g_mime_multipart_get_count(alternatives);
  bool chosen = false;
  for (int i = 0; i < count && !chosen; ++i) {
    GMimeObject* part = g_mime_multipart_get_part(alternatives, i);
    if (GMIME_IS_TEXT_PART(part) && is_type(part, "text", "plain")) {
      out.bodies.push_back(part_text(part));
      chosen = true;
    }
  }
  for (int i = 0; i < count; ++i) {
    MessageParts found;
    collect(g_mime_multipart_get_part(alternatives, i), at, found);
    // Moved, not copied: alternatives nested in alternatives would copy the
    // same text once per level.
    if (!chosen && !found.bodies.empty()) {
      out.bodies.insert(out.bodies.end(), std::make_move_iterator(found.bodies.begin()),
                        std::make_move_iterator(found.bodies.end()));
      out.counted += found.counted;
      chosen = true;
    }
    out.attachments.insert(out.attachments.end(),
                           std::make_move_iterator(found.attachments.begin()),
                           std::make_move_iterator(found.attachments.end()));
    out.cut = out.cut || found.cut;
    out.encrypted = out.encrypted || found.encrypted;
  }
}

// Parts that are plain lines of headers: what a bounce says about the message
// it returns (its status, the returned message's headers).
bool is_header_lines(GMimeObject* part) {
  return is_type(part, "text", "rfc822-headers") || is_type(part, "message", "delivery-status");
}

bool is_smime(GMimeObject* part) {
  return is_type(part, "application", "pkcs7-mime") || is_type(part, "application", "x-pkcs7-mime");
}

// A file attached, or shown inline without being a body, read as the other
// mail readers read theirs.
void collect_file(GMimePart* part, MailLevel at, MessageParts& out) {
  GMimeObject* object = GMIME_OBJECT(part);
  const std::string_view name = or_empty(g_mime_part_get_filename(part));
  const std::string type =
      owned_text(g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object)));
  const std::string_view charset =
      or_empty(g_mime_object_get_content_type_parameter(object, "charset"));
  const std::string bytes =
      is_readable_attachment(name, type, part_head(object)) ? part_bytes(object) : "";
  add_attached_file({name, type, charset, 0, bytes}, at, out);
}

void collect_leaf(GMimePart* part, MailLevel at, MessageParts& out) {
  GMimeObject* object = GMIME_OBJECT(part);
  // Gateways rename a winmail.dat (ATT00001.dat) and retype it (octet-stream);
  // only its first bytes still say what it is.
  if (is_tnef(part_head(object)) && add_tnef(part_bytes(object), at, out)) return;
  if (is_smime(object) && add_smime(part_bytes(object), at, out)) return;
  if (!g_mime_part_is_attachment(part) && is_header_lines(object))
    return out.bodies.push_back(part_text(object));
  if (g_mime_part_is_attachment(part) || !GMIME_IS_TEXT_PART(part))
    return collect_file(part, at, out);
  if (is_type(object, "text", "plain"))
    out.bodies.push_back(part_text(object));
  else if (is_type(object, "text", "html"))
    out.bodies.push_back(html_to_text(part_text(object)));
  else
    collect_file(part, at, out);
}

MessageParts read_message(GMimeMessage* message, MailLevel at) {
  MessageParts parts;
  parts.subject = or_empty(g_mime_message_get_subject(message));
  parts.from = address_header(message, "From", g_mime_message_get_from(message));
  parts.to = address_header(message, "To", g_mime_message_get_to(message));
  parts.cc = address_header(message, "Cc", g_mime_message_get_cc(message));
  parts.date = or_empty(g_mime_object_get_header(GMIME_OBJECT(message), "Date"));
  if (GMimeObject* body = g_mime_message_get_mime_part(message)) collect(body, at, parts);
  return parts;
}

// A message attached (forwarded, or returned whole by a bounce): its headers
// and bodies as one text after the bodies before it.
void collect_attached(GMimeMessagePart* part, MailLevel at, MessageParts& out) {
  GMimeMessage* inner = g_mime_message_part_get_message(part);
  if (!inner || !may_read_attached(at, out)) return;
  add_attached_message(out, read_message(inner, at.inside()), at);
}

// Whether GMime kept what `multipart` holds as its prologue, split into no
// parts: it does so past its depth bound (1024 multiparts deep) and where the
// boundary the multipart names never comes.
bool holds_unsplit_text(GMimeMultipart* multipart) {
  return g_mime_multipart_get_count(multipart) == 0 &&
         !trim_white_space(or_empty(g_mime_multipart_get_prologue(multipart))).empty();
}

void collect(GMimeObject* part, MailLevel at, MessageParts& out) {
  if (GMIME_IS_MULTIPART(part) && holds_unsplit_text(GMIME_MULTIPART(part))) out.cut = true;
  if (GMIME_IS_MESSAGE_PART(part)) {
    collect_attached(GMIME_MESSAGE_PART(part), at, out);
  } else if (GMIME_IS_MULTIPART(part) && is_type(part, "multipart", "alternative")) {
    collect_alternative(GMIME_MULTIPART(part), at, out);
  } else if (GMIME_IS_MULTIPART(part)) {
    for (int i = 0; i < g_mime_multipart_get_count(GMIME_MULTIPART(part)); ++i)
      collect(g_mime_multipart_get_part(GMIME_MULTIPART(part), i), at, out);
  } else if (GMIME_IS_PART(part)) {
    collect_leaf(GMIME_PART(part), at, out);
  }
}

// The headers of a real mail fit in far less.
constexpr size_t kHeaderWindow = 1 << 20;

// The start of the file, with a line feed after its last line when the
// window holds it all.
std::string mail_head(const std::filesystem::path& file) {
  std::string head = read_file_head(file, kHeaderWindow + 1);
  if (head.size() > kHeaderWindow)
    head.resize(kHeaderWindow);
  else
    head += '\n';
  return head;
}

// The file as GMime should read it: with a blank line put back where the
// headers run into the body without one.
Ref<GMimeStream> mail_stream(const std::filesystem::path& file) {
  GError* error = nullptr;
  Ref<GMimeStream> stream(g_mime_stream_fs_open(file.c_str(), O_RDONLY, 0, &error));
  if (!stream) {
    g_clear_error(&error);
    unreadable();
  }
  const auto end = unclosed_header_end(mail_head(file));
  if (!end) return stream;
  const auto at = static_cast<gint64>(*end);
  Ref<GMimeStream> joined(g_mime_stream_cat_new());
  const Ref<GMimeStream> pieces[] = {
      Ref<GMimeStream>(g_mime_stream_substream(stream.get(), 0, at)),
      Ref<GMimeStream>(g_mime_stream_mem_new_with_buffer("\n", 1)),
      Ref<GMimeStream>(g_mime_stream_substream(stream.get(), at, -1))};
  for (const auto& piece : pieces)
    g_mime_stream_cat_add_source(GMIME_STREAM_CAT(joined.get()), piece.get());
  return joined;
}

Ref<GMimeStream> memory_stream(std::string_view bytes) {
  return Ref<GMimeStream>(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
}

// The message in `stream`, read at `at`; nothing when it holds no mail: a
// file of anything at all parses as a message without headers.
std::optional<MessageParts> read_mail_stream(GMimeStream* stream, MailLevel at) {
  const Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream));
  const Ref<GMimeMessage> message(
      g_mime_parser_construct_message(parser.get(), parser_options().get()));
  if (!message) return std::nullopt;
  MessageParts parts = read_message(message.get(), at);
  if (parts.subject.empty() && parts.from.empty() && parts.to.empty() && parts.date.empty())
    return std::nullopt;
  return parts;
}

}  // namespace

std::optional<MessageParts> read_eml_message(std::string_view bytes, MailLevel at) {
  return read_mail_stream(memory_stream(bytes).get(), at);
}

void add_mime_entity(std::string_view bytes, MailLevel at, MessageParts& out) {
  const Ref<GMimeParser> parser(g_mime_parser_new_with_stream(memory_stream(bytes).get()));
  const Ref<GMimeObject> entity(g_mime_parser_construct_part(parser.get(), parser_options().get()));
  if (entity) collect(entity.get(), at, out);
}

bool add_smime(std::string_view der, MailLevel at, MessageParts& out) {
  const CmsContent cms = open_cms(der);
  if (cms.kind == CmsKind::kEncrypted) {
    out.encrypted = true;
    return true;
  }
  if (cms.kind != CmsKind::kSigned) return false;
  if (may_nest(at, out)) add_mime_entity(cms.content, at.inside(), out);
  return true;
}

ParseResult read_eml(const std::filesystem::path& file) {
  MailBudgets budgets;
  const auto parts = read_mail_stream(mail_stream(file).get(), {0, budgets});
  if (!parts) unreadable();
  return message_result(*parts, "eml");
}

}  // namespace kestrova::sidecar
