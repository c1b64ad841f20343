/*
 * JsonWriter appends compact JSON to `out_` one token at a time, and the caller must pair begin
 * and end calls and each key with a value itself. The flag `after_value_` records that a value has
 * just ended, so the next value, key or opening bracket writes a comma first. A key clears the
 * flag, so the value after its colon gets no comma. Every key and string passes through `escaped`,
 * which escapes quotes, backslashes and control bytes, copies well-formed UTF-8 as it is, and
 * writes the replacement character for ill-formed bytes.
 */
#include "utils/json_writer.h"

#include <array>
#include <charconv>

#include "utils/utf8.h"

namespace kestrova {
namespace {

// What a byte below 0x80 becomes inside a string: empty when it stands as it is.
constexpr std::array<std::string_view, 0x80> kEscapes = [] {
  // This table is built at compile time, and an entry left empty means the byte is copied
  // unchanged.
  std::array<std::string_view, 0x80> escapes{};
  constexpr std::string_view kControl[0x20] = {
      "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
      "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
      "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
      "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
  for (int c = 0; c < 0x20; ++c) escapes[c] = kControl[c];
  escapes['"'] = "\\\"";
  escapes['\\'] = "\\\\";
  return escapes;
}();

}  // namespace

// The comma is written only after a finished value, and an opening bracket clears the flag, so the
// first member inside it gets none.
void JsonWriter::separate() {
  if (after_value_) out_.push_back(',');
  after_value_ = false;
}

JsonWriter& JsonWriter::begin_object() {
  separate();
  out_.push_back('{');
  return *this;
}

// A closing bracket skips `separate`, so no comma comes before it, and it sets the flag so that a
// sibling after it gets one.
JsonWriter& JsonWriter::end_object() {
  out_.push_back('}');
  after_value_ = true;
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  separate();
  out_.push_back('[');
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  out_.push_back(']');
  after_value_ = true;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  escaped(name);
  out_.push_back(':');
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  separate();
  escaped(text);
  after_value_ = true;
  return *this;
}

JsonWriter& JsonWriter::optional_string(const std::optional<std::string>& text) {
  return text ? string(*text) : null();
}

JsonWriter& JsonWriter::string_list(const std::vector<std::string>& texts) {
  begin_array();
  for (const auto& text : texts) string(text);
  return end_array();
}

JsonWriter& JsonWriter::integer(int64_t number) {
  separate();
  // Twenty-four characters hold any int64_t, since INT64_MIN, the longest, takes 20, so to_chars
  // always fits.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out_.append(digits, end);
  after_value_ = true;
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) { return raw(value ? "true" : "false"); }

JsonWriter& JsonWriter::null() { return raw("null"); }

JsonWriter& JsonWriter::raw(std::string_view json) {
  separate();
  out_.append(json);
  after_value_ = true;
  return *this;
}

JsonWriter& JsonWriter::member(std::string_view name, const std::string& text) {
  return key(name).string(text);
}

JsonWriter& JsonWriter::member(std::string_view name, const std::optional<std::string>& text) {
  return key(name).optional_string(text);
}

JsonWriter& JsonWriter::member(std::string_view name, int64_t number) {
  return key(name).integer(number);
}

JsonWriter& JsonWriter::member(std::string_view name, const std::vector<std::string>& texts) {
  return key(name).string_list(texts);
}

JsonWriter& JsonWriter::member(std::string_view name,
                               const std::optional<std::vector<std::string>>& texts) {
  // An absent list still writes its key, with the value null.
  return texts ? member(name, *texts) : key(name).null();
}

void JsonWriter::escaped(std::string_view text) {
  out_.push_back('"');
  size_t plain_from = 0;
  // Each unchanged run since `plain_from` is appended in one piece.
  const auto flush = [&](size_t to) { out_.append(text.data() + plain_from, to - plain_from); };
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      // For a"b, the a is skipped; at the quote, the a is flushed, \" is appended, and
      // `plain_from` moves to the b.
      if (kEscapes[byte].empty()) {
        ++i;
        continue;
      }
      flush(i);
      out_.append(kEscapes[byte]);
      plain_from = ++i;
      continue;
    }
    // A well-formed multi-byte sequence is skipped whole and later copied by a flush; an
    // ill-formed one is replaced, and its reported length of bytes is dropped.
    const Utf8Sequence sequence = utf8_sequence_at(text, i);
    if (!sequence.well_formed) {
      flush(i);
      out_.append(kUtf8Replacement);
      plain_from = i + sequence.length;
    }
    i += sequence.length;
  }
  // This writes the last unchanged run.
  flush(text.size());
  out_.push_back('"');
}

}  // namespace kestrova
