#include "sidecar/parse/tnef_reader.h"

#include <cstdint>
#include <map>

#include "sidecar/parse/little_endian.h"
#include "sidecar/parse/text_charset.h"

namespace kestrova::sidecar {

namespace {

constexpr uint32_t kSignature = 0x223E9F78;

// Attributes, by level (message or attachment) and id.
constexpr uint8_t kMessageLevel = 1;
constexpr uint32_t kBody = 0x0002800C;
constexpr uint32_t kMessageProperties = 0x00069003;
constexpr uint32_t kOemCodePage = 0x00069007;
constexpr uint32_t kAttachmentStart = 0x00069002;  // how it is shown: the first of each attachment
constexpr uint32_t kAttachmentTitle = 0x00018010;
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

constexpr uint16_t kMultipleValues = 0x1000;
constexpr uint16_t kString8 = 0x001E, kUnicode = 0x001F, kBinary = 0x0102, kObject = 0x000D;
constexpr uint16_t kLong = 0x0003;

// Bytes read from the front, each read refused when the bytes do not hold it.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  std::optional<std::string_view> take(size_t size) {
    if (size > bytes_.size()) return std::nullopt;
    const std::string_view taken = bytes_.substr(0, size);
    bytes_.remove_prefix(size);
    return taken;
  }
  std::optional<uint32_t> number(size_t size) {
    const auto bytes = take(size);
    if (!bytes) return std::nullopt;
    return static_cast<uint32_t>(little_endian(*bytes, 0, size));
  }
  bool empty() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

// A text as stored: UTF-16, or 8-bit in a code page known only at the end.
struct StoredText {
  std::string bytes;
  bool unicode = false;

  std::string text(uint32_t code_page) const {
    if (unicode) return utf16le_to_utf8(bytes);
    return text_in_code_page(bytes.substr(0, bytes.find('\0')), code_page);
  }
};

struct Attachment {
  StoredText title;
  std::map<uint16_t, StoredText> names;  // by property id
};

// The properties read, by id: texts, binaries and longs alike as their bytes.
struct Property {
  uint16_t type;
  std::string bytes;
};
using Properties = std::map<uint16_t, Property>;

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
  return length && in.take((*length + 3) / 4 * 4).has_value();
}

// Reads one value; only the first of a single-valued property is kept.
bool read_value(Cursor& in, uint16_t type, std::string* kept) {
  if (size_t size = fixed_size(type)) {
    const auto value = in.take(size);
    if (value && kept) *kept = *value;
    return value.has_value();
  }
  const auto length = in.number(4);
  if (!length) return false;
  const auto value = in.take(*length);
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
    if (!type || !id || (*id >= 0x8000 && !skip_name(in))) return false;
    const auto base = static_cast<uint16_t>(*type & ~kMultipleValues);
    if (!fixed_size(base) && !variable_size(base)) return false;
    const bool counted = (*type & kMultipleValues) || variable_size(base);
    const auto values = counted ? in.number(4) : std::optional<uint32_t>(1);
    if (!values) return false;
    const bool single = !(*type & kMultipleValues);
    for (uint32_t v = 0; v < *values; ++v) {
      Property property{base, {}};
      if (!read_value(in, base, single && v == 0 ? &property.bytes : nullptr)) return false;
      if (single && v == 0) out[static_cast<uint16_t>(*id)] = std::move(property);
    }
  }
  return true;
}

StoredText stored_text(const Property& property) {
  return {property.bytes, property.type == kUnicode};
}

uint32_t property_long(const Properties& properties, uint16_t id) {
  const auto found = properties.find(id);
  if (found == properties.end() || found->second.type != kLong) return 0;
  return Cursor(found->second.bytes).number(4).value_or(0);
}

class TnefReader {
 public:
  bool read_attribute(Cursor& in) {
    const auto level = in.number(1), id = in.number(4), length = in.number(4);
    if (!level || !id || !length) return false;
    const auto data = in.take(*length);
    const auto checksum = in.number(2);
    if (!data || !checksum || *checksum != sum(*data)) return false;
    if (*level == kMessageLevel) return message_attribute(*id, *data);
    return attachment_attribute(*id, *data);
  }

  TnefContent content() const {
    const uint32_t code_page = message_code_page();
    TnefContent out;
    const auto text = [&](uint16_t id) {
      const auto found = message_.find(id);
      return found == message_.end() ? std::string() : stored_text(found->second).text(code_page);
    };
    out.bodies.plain = text(kPlainBody);
    if (out.bodies.plain.empty()) out.bodies.plain = body_.text(code_page);
    if (const auto html = message_.find(kHtmlBody); html != message_.end())
      out.bodies.html = html->second.type == kBinary ? html->second.bytes : text(kHtmlBody);
    if (const auto rtf = message_.find(kRtfBody); rtf != message_.end())
      out.bodies.compressed_rtf = rtf->second.bytes;
    for (const auto& attachment : attachments_)
      if (std::string name = attachment_name(attachment, code_page); !name.empty())
        out.attachments.push_back(std::move(name));
    return out;
  }

 private:
  static uint32_t sum(std::string_view data) {
    uint32_t total = 0;
    for (const char byte : data) total += static_cast<unsigned char>(byte);
    return total & 0xFFFF;
  }

  bool message_attribute(uint32_t id, std::string_view data) {
    if (id == kBody) body_ = {std::string(data)};
    if (id == kOemCodePage) oem_code_page_ = Cursor(data).number(4).value_or(0);
    return id != kMessageProperties || read_properties(data, message_);
  }

  bool attachment_attribute(uint32_t id, std::string_view data) {
    if (id == kAttachmentStart || attachments_.empty()) attachments_.emplace_back();
    if (id == kAttachmentTitle) attachments_.back().title = {std::string(data)};
    if (id != kAttachmentProperties) return true;
    Properties properties;
    const bool whole = read_properties(data, properties);
    for (const uint16_t name : {kLongFileName, kFileName, kDisplayName})
      if (const auto found = properties.find(name); found != properties.end())
        attachments_.back().names[name] = stored_text(found->second);
    return whole;
  }

  uint32_t message_code_page() const {
    for (const uint16_t id : {kMessageCodePage, kInternetCodePage})
      if (const uint32_t code_page = property_long(message_, id)) return code_page;
    return oem_code_page_;
  }

  static std::string attachment_name(const Attachment& attachment, uint32_t code_page) {
    const auto named = [&](uint16_t id) {
      const auto found = attachment.names.find(id);
      return found == attachment.names.end() ? std::string() : found->second.text(code_page);
    };
    for (std::string name : {named(kLongFileName), attachment.title.text(code_page),
                             named(kFileName), named(kDisplayName)})
      if (!name.empty()) return name;
    return "";
  }

  StoredText body_;
  uint32_t oem_code_page_ = 0;
  Properties message_;
  std::vector<Attachment> attachments_;
};

}  // namespace

std::optional<TnefContent> read_tnef(std::string_view bytes) {
  Cursor in(bytes);
  if (in.number(4) != kSignature || !in.take(2)) return std::nullopt;
  TnefReader reader;
  bool whole = true;
  while (whole && !in.empty()) whole = reader.read_attribute(in);
  TnefContent content = reader.content();
  content.cut = !whole;
  return content;
}

}  // namespace kestrova::sidecar
