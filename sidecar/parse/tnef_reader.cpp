/*
 * Reads a TNEF stream: read_tnef checks the signature, skips two bytes and feeds each attribute to
 * a TnefReader, which checks its checksum and files it at message or attachment level, parsing
 * MAPI property lists into maps by id. Only content(), called once every attribute is read, picks
 * the code page and decodes the 8-bit texts, since the code page properties may come after those
 * texts. The first attribute that fails stops reading; what came before is kept and the result is
 * marked cut. Kept bytes are views into the input.
 */
#include "sidecar/parse/tnef_reader.h"

#include <cstdint>
#include <map>

#include "sidecar/parse/little_endian.h"
#include "sidecar/parse/message_text.h"
#include "sidecar/parse/msg_fixed_properties.h"
#include "sidecar/parse/text_charset.h"

namespace kestrova::sidecar {

namespace {

// Read little-endian from the first four bytes.
constexpr uint32_t kSignature = 0x223E9F78;

// Attributes, by level (message or attachment) and id.
constexpr uint8_t kMessageLevel = 1;
constexpr uint32_t kBody = 0x0002800C;
constexpr uint32_t kSubjectAttribute = 0x00018004;
// Its data is a MAPI property list, read into the message's properties.
constexpr uint32_t kMessageProperties = 0x00069003;
constexpr uint32_t kOemCodePage = 0x00069007;
constexpr uint32_t kAttachmentStart = 0x00069002;  // how it is shown: the first of each attachment
constexpr uint32_t kAttachmentTitle = 0x00018010;
constexpr uint32_t kAttachmentData = 0x0006800F;
constexpr uint32_t kAttachmentProperties = 0x00069005;

// MAPI properties, by id; their type comes with each.
constexpr uint16_t kPlainBody = 0x1000;
constexpr uint16_t kRtfBody = 0x1009;
constexpr uint16_t kHtmlBody = 0x1013;
constexpr uint16_t kInternetCodePage = 0x3FDE;
constexpr uint16_t kMessageCodePage = 0x3FFD;
constexpr uint16_t kDisplayName = 0x3001;
constexpr uint16_t kFileName = 0x3704;
constexpr uint16_t kLongFileName = 0x3707;
constexpr uint16_t kSubject = 0x0037;
constexpr uint16_t kSenderName = 0x0C1A;
constexpr uint16_t kSenderAddress = 0x0C1F;
constexpr uint16_t kSenderSmtpAddress = 0x5D01;
constexpr uint16_t kDisplayTo = 0x0E04;
constexpr uint16_t kDisplayCc = 0x0E03;
constexpr uint16_t kClientSubmitTime = 0x0039;
constexpr uint16_t kAttachMethod = 0x3705;
constexpr uint16_t kAttachMimeTag = 0x370E;
constexpr uint16_t kAttachDataObject = 0x3701;  // the file's bytes, or an embedded message

// An embedded message's object starts with the interface it is, then its TNEF stream.
constexpr uint32_t kEmbeddedMessage = 5;
constexpr size_t kInterfaceIdSize = 16;

// Flag in a property's type for a counted list of values; masked off to get the base type.
constexpr uint16_t kMultipleValues = 0x1000;
constexpr uint16_t kString8 = 0x001E, kUnicode = 0x001F, kBinary = 0x0102, kObject = 0x000D;
constexpr uint16_t kLong = 0x0003, kTime = 0x0040;

// Bytes read from the front, each read refused when the bytes do not hold it.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  // A refused read leaves the cursor where it was.
  std::optional<std::string_view> take(size_t size) {
    if (size > bytes_.size()) return std::nullopt;
    const std::string_view taken = bytes_.substr(0, size);
    bytes_.remove_prefix(size);
    return taken;
  }
  std::optional<uint32_t> number(size_t size) {
    const auto bytes = take(size);
    if (!bytes) return std::nullopt;
    // Reads `size` bytes little-endian; read_attribute uses 1 for the level byte.
    return static_cast<uint32_t>(little_endian(*bytes, 0, size));
  }
  bool empty() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

// A text as stored: UTF-16, or 8-bit in a code page known only at the end.
struct StoredText {
  std::string_view bytes;
  bool unicode = false;

  // 8-bit text ends at its first NUL; with none, npos keeps every byte.
  std::string text(uint32_t code_page) const {
    if (unicode) return utf16le_to_utf8(bytes);
    return text_in_code_page(bytes.substr(0, bytes.find('\0')), code_page);
  }
};

// The properties read, by id: texts, binaries and longs alike as their bytes.
struct Property {
  uint16_t type;
  std::string_view bytes;
};
using Properties = std::map<uint16_t, Property>;

// Zero for every type not read at a fixed size, which read_properties treats as variable or
// unknown.
size_t fixed_size(uint16_t type) {
  switch (type) {
    case 0x0002:
    case 0x0003:
    case 0x0004:
    case 0x000A:
    case 0x000B:
      return 4;
    case 0x0005:
    case 0x0006:
    case 0x0007:
    case 0x0014:
    case 0x0040:
      return 8;
    case 0x0048:
      return 16;
    default:
      return 0;
  }
}

// Types stored as a 4-byte length, the bytes, then padding to 4.
bool variable_size(uint16_t type) {
  return type == kString8 || type == kUnicode || type == kBinary || type == kObject;
}

// Skips the name of a named property (a GUID, then a number or a UTF-16 name).
bool skip_name(Cursor& in) {
  const auto guid = in.take(16);
  const auto kind = in.number(4);
  if (!guid || !kind) return false;
  if (*kind == 0) return in.number(4).has_value();
  const auto length = in.number(4);
  // Name lengths are padded up to a multiple of 4: a length of 10 takes 12 bytes.
  return length && in.take((*length + 3) / 4 * 4).has_value();
}

// Reads one value; only the first of a single-valued property is kept.
bool read_value(Cursor& in, uint16_t type, std::string_view* kept) {
  if (size_t size = fixed_size(type)) {
    const auto value = in.take(size);
    if (value && kept) *kept = *value;
    return value.has_value();
  }
  const auto length = in.number(4);
  if (!length) return false;
  const auto value = in.take(*length);
  // Padding to the next 4 bytes: length 5 skips 3, length 8 skips 0.
  if (!value || !in.take((4 - *length % 4) % 4)) return false;
  if (kept) *kept = *value;
  return true;
}

// The properties of a list, up to the first that does not fit or whose type
// is unknown; false when it stopped early.
bool read_properties(std::string_view bytes, Properties& out) {
  Cursor in(bytes);
  const auto count = in.number(4);
  if (!count) return false;
  for (uint32_t i = 0; i < *count; ++i) {
    const auto type = in.number(2), id = in.number(2);
    // Ids from 0x8000 up carry a name before their value, which is skipped.
    if (!type || !id || (*id >= 0x8000 && !skip_name(in))) return false;
    const auto base = static_cast<uint16_t>(*type & ~kMultipleValues);
    if (!fixed_size(base) && !variable_size(base)) return false;
    // Variable-size types read a value count even when single-valued; fixed-size single ones hold
    // exactly one value.
    const bool counted = (*type & kMultipleValues) || variable_size(base);
    const auto values = counted ? in.number(4) : std::optional<uint32_t>(1);
    if (!values) return false;
    const bool single = !(*type & kMultipleValues);
    for (uint32_t v = 0; v < *values; ++v) {
      Property property{base, {}};
      if (!read_value(in, base, single && v == 0 ? &property.bytes : nullptr)) return false;
      // Values of multi-valued properties are read only to pass them; a repeated id replaces the
      // earlier entry.
      if (single && v == 0) out[static_cast<uint16_t>(*id)] = std::move(property);
    }
  }
  return true;
}

StoredText stored_text(const Property& property) {
  return {property.bytes, property.type == kUnicode};
}

// Zero when the property is missing, not a long, or shorter than four bytes.
uint32_t property_long(const Properties& properties, uint16_t id) {
  const auto found = properties.find(id);
  if (found == properties.end() || found->second.type != kLong) return 0;
  return Cursor(found->second.bytes).number(4).value_or(0);
}

// Empty when the property is missing or not a string type.
std::string property_text(const Properties& properties, uint16_t id, uint32_t code_page) {
  const auto found = properties.find(id);
  if (found == properties.end() ||
      !(found->second.type == kString8 || found->second.type == kUnicode))
    return "";
  return stored_text(found->second).text(code_page);
}

struct Attachment {
  StoredText title;
  std::string_view data;
  Properties properties;
};

// Its file name, long when it has one; else its title, short or shown name.
std::string attachment_name(const Attachment& attachment, uint32_t code_page) {
  const auto& properties = attachment.properties;
  for (std::string name :
       {property_text(properties, kLongFileName, code_page), attachment.title.text(code_page),
        property_text(properties, kFileName, code_page),
        property_text(properties, kDisplayName, code_page)})
    if (!name.empty()) return name;
  return "";
}

TnefAttachment attachment_content(const Attachment& attachment, uint32_t code_page) {
  TnefAttachment out{attachment_name(attachment, code_page),
                     property_text(attachment.properties, kAttachMimeTag, code_page),
                     attachment.data,
                     {}};
  const auto object = attachment.properties.find(kAttachDataObject);
  if (object == attachment.properties.end()) return out;
  // The attachment-data attribute wins; a binary data object only fills data left empty.
  if (object->second.type == kBinary && out.data.empty()) out.data = object->second.bytes;
  // An object whose attach method is 5 holds a 16-byte interface id and then its own TNEF stream;
  // an object no longer than that id gives no embedded stream.
  if (object->second.type == kObject &&
      property_long(attachment.properties, kAttachMethod) == kEmbeddedMessage &&
      object->second.bytes.size() > kInterfaceIdSize)
    out.embedded = object->second.bytes.substr(kInterfaceIdSize);
  return out;
}

// Gathers attributes as they come; content() decodes them only once the whole stream is read.
class TnefReader {
 public:
  explicit TnefReader(uint32_t inherited_code_page) : inherited_code_page_(inherited_code_page) {}

  // Layout: level byte, 4-byte id, 4-byte length, data, then a 2-byte checksum of the data. Any
  // short read or bad checksum returns false, which ends reading.
  bool read_attribute(Cursor& in) {
    const auto level = in.number(1), id = in.number(4), length = in.number(4);
    if (!level || !id || !length) return false;
    const auto data = in.take(*length);
    const auto checksum = in.number(2);
    if (!data || !checksum || *checksum != sum(*data)) return false;
    // Only level 1 is the message; every other level is filed with the attachments.
    if (*level == kMessageLevel) return message_attribute(*id, *data);
    return attachment_attribute(*id, *data);
  }

  TnefContent content() const {
    TnefContent out;
    // Chosen first, since every 8-bit text below is decoded with it.
    out.code_page = message_code_page();
    const auto text = [&](uint16_t id) { return property_text(message_, id, out.code_page); };
    out.subject = text(kSubject);
    // The subject property is preferred; the subject attribute fills in when it is empty.
    if (out.subject.empty()) out.subject = subject_.text(out.code_page);
    const std::string smtp = text(kSenderSmtpAddress);
    // The SMTP address is preferred over the sender address property.
    out.from = named_address(text(kSenderName), smtp.empty() ? text(kSenderAddress) : smtp);
    out.to = text(kDisplayTo);
    out.cc = text(kDisplayCc);
    if (const auto sent = message_.find(kClientSubmitTime);
        sent != message_.end() && sent->second.type == kTime)
      out.date = property_time_text(std::string(sent->second.bytes)).value_or("");
    out.bodies.plain = text(kPlainBody);
    if (out.bodies.plain.empty()) out.bodies.plain = body_.text(out.code_page);
    // A binary HTML body goes to html_body with the internet code page and the message code page;
    // a string one is decoded like the other texts.
    if (const auto html = message_.find(kHtmlBody); html != message_.end())
      out.bodies.html = html->second.type == kBinary
                            ? html_body(html->second.bytes,
                                        property_long(message_, kInternetCodePage), out.code_page)
                            : text(kHtmlBody);
    if (const auto rtf = message_.find(kRtfBody); rtf != message_.end())
      out.bodies.compressed_rtf = rtf->second.bytes;
    for (const auto& attachment : attachments_)
      out.attachments.push_back(attachment_content(attachment, out.code_page));
    return out;
  }

 private:
  // The sum of the data bytes, kept to 16 bits: bytes 0xFF and 0x02 give 0x0101.
  static uint32_t sum(std::string_view data) {
    uint32_t total = 0;
    for (const char byte : data) total += static_cast<unsigned char>(byte);
    return total & 0xFFFF;
  }

  bool message_attribute(uint32_t id, std::string_view data) {
    // A repeated attribute replaces the earlier one.
    if (id == kBody) body_ = {data};
    if (id == kSubjectAttribute) subject_ = {data};
    // Data shorter than four bytes gives 0, which counts as no code page.
    if (id == kOemCodePage) oem_code_page_ = Cursor(data).number(4).value_or(0);
    // Only a property list can fail; every other attribute is accepted.
    return id != kMessageProperties || read_properties(data, message_);
  }

  bool attachment_attribute(uint32_t id, std::string_view data) {
    // A new attachment begins at each start attribute, or at the first attachment-level attribute
    // when none has begun yet.
    if (id == kAttachmentStart || attachments_.empty()) attachments_.emplace_back();
    Attachment& attachment = attachments_.back();
    if (id == kAttachmentTitle) attachment.title = {data};
    if (id == kAttachmentData) attachment.data = data;
    return id != kAttachmentProperties || read_properties(data, attachment.properties);
  }

  uint32_t message_code_page() const {
    // The message code page first, then the internet one; zero counts as absent.
    for (const uint16_t id : {kMessageCodePage, kInternetCodePage})
      if (const uint32_t code_page = property_long(message_, id)) return code_page;
    // Then the OEM attribute, and last the code page of the enclosing message.
    return oem_code_page_ ? oem_code_page_ : inherited_code_page_;
  }

  // Used only when the stream names no code page of its own.
  uint32_t inherited_code_page_;
  StoredText body_;
  StoredText subject_;
  uint32_t oem_code_page_ = 0;
  Properties message_;
  std::vector<Attachment> attachments_;
};

}  // namespace

// Only the signature is checked, so a stream damaged past it still counts.
bool is_tnef(std::string_view bytes) {
  return bytes.size() >= 4 && little_endian(bytes, 0, 4) == kSignature;
}

std::optional<TnefContent> read_tnef(std::string_view bytes, uint32_t code_page) {
  Cursor in(bytes);
  // The two bytes after the signature are skipped unread.
  if (in.number(4) != kSignature || !in.take(2)) return std::nullopt;
  TnefReader reader(code_page);
  bool whole = true;
  while (whole && !in.empty()) whole = reader.read_attribute(in);
  TnefContent content = reader.content();
  content.cut = !whole;
  return content;
}

}  // namespace kestrova::sidecar
