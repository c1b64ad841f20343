/*
 * Decodes the sidecar's reply bodies into OcrResult and ParseResult and turns them back into JSON.
 * parse_strict_json reads the body, and reply_object requires an object. Member helpers then pull
 * each field and throw ReplyDecodeError naming the member, the type expected and what was found.
 * Required members go through required_member and optional ones through find_member. An absent
 * optional member keeps its default, while a present but mistyped one still fails.
 */
#include "services/sidecar_replies.h"

#include <limits>

namespace kestrova::services {

namespace {

const OrderedJson& reply_object(const OrderedJson& reply) {
  if (!reply.is_object())
    throw ReplyDecodeError(std::string("expected a JSON object, found ") + reply.type_name());
  return reply;
}

const OrderedJson* find_member(const OrderedJson& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const OrderedJson& required_member(const OrderedJson& object, const char* key) {
  const OrderedJson* value = find_member(object, key);
  if (!value) throw ReplyDecodeError(std::string("missing member `") + key + "`");
  return *value;
}

[[noreturn]] void wrong_type(const char* key, const char* expected, const OrderedJson& found) {
  std::string what = found.type_name();
  // Numbers show their value, so a negative count reads "found number -1" rather than only a type.
  if (found.is_number()) what += " " + found.dump();
  throw ReplyDecodeError(std::string("member `") + key + "`: expected " + expected + ", found " +
                         what);
}

std::string text_member(const OrderedJson& object, const char* key) {
  const OrderedJson& value = required_member(object, key);
  if (!value.is_string()) wrong_type(key, "a string", value);
  return value.get<std::string>();
}

double number_member(const OrderedJson& object, const char* key) {
  const OrderedJson& value = required_member(object, key);
  if (!value.is_number()) wrong_type(key, "a number", value);
  return value.get<double>();
}

uint32_t count_member(const OrderedJson& object, const char* key) {
  const OrderedJson& value = required_member(object, key);
  // Negatives and non-integers fail the unsigned check. Values above 4294967295, such as
  // 4294967296, fail the bound before the narrowing get.
  if (!value.is_number_unsigned() || value.get<uint64_t>() > std::numeric_limits<uint32_t>::max())
    wrong_type(key, "an unsigned 32-bit integer", value);
  return value.get<uint32_t>();
}

std::vector<std::string> text_list(const OrderedJson& value, const char* key) {
  if (!value.is_array()) wrong_type(key, "a list of strings", value);
  std::vector<std::string> list;
  for (const auto& item : value) {
    // One non-string item fails the whole list, and the error shows that item's type.
    if (!item.is_string()) wrong_type(key, "a list of strings", item);
    list.push_back(item.get<std::string>());
  }
  return list;
}

// Signed integers pass. An unsigned one passes only up to 9223372036854775807, so
// 9223372036854775808 is refused rather than wrapping negative. Floats never pass.
bool is_int64(const OrderedJson& value) {
  return value.is_number_integer() &&
         (!value.is_number_unsigned() ||
          value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
}

std::vector<int64_t> offset_list(const OrderedJson& value, const char* key) {
  if (!value.is_array()) wrong_type(key, "a list of signed 64-bit integers", value);
  std::vector<int64_t> list;
  for (const auto& item : value) {
    if (!is_int64(item)) wrong_type(key, "a list of signed 64-bit integers", item);
    list.push_back(item.get<int64_t>());
  }
  return list;
}

}  // namespace

OcrResult OcrResult::decode(std::string_view body) {
  const OrderedJson reply = parse_strict_json(body);
  const OrderedJson& object = reply_object(reply);
  OcrResult result;
  // Members are checked in this order and only the first bad one is reported.
  result.text = text_member(object, "text");
  result.confidence = number_member(object, "confidence");
  result.languages_detected =
      text_list(required_member(object, "languages_detected"), "languages_detected");
  result.pages = count_member(object, "pages");
  // If absent, the list stays empty; if present and not a list of integers, it still throws.
  if (const OrderedJson* offsets = find_member(object, "page_offsets"))
    result.page_offsets = offset_list(*offsets, "page_offsets");
  return result;
}

OrderedJson OcrResult::to_json() const {
  // page_offsets is always written, as [] when the reply had none.
  return OrderedJson{{"text", text},
                     {"confidence", confidence},
                     {"languages_detected", languages_detected},
                     {"pages", pages},
                     {"page_offsets", page_offsets}};
}

ParseResult ParseResult::decode(std::string_view body) {
  const OrderedJson reply = parse_strict_json(body);
  const OrderedJson& object = reply_object(reply);
  ParseResult result;
  result.text = text_member(object, "text");
  // Any value is kept without a check; if absent, the default stays.
  if (const OrderedJson* metadata = find_member(object, "metadata")) result.metadata = *metadata;
  return result;
}

OrderedJson ParseResult::to_json() const {
  // metadata is written even when the reply lacked it.
  return OrderedJson{{"text", text}, {"metadata", metadata}};
}

}  // namespace kestrova::services
