#include "services/strict_json.h"

#include <set>
#include <string>
#include <vector>

namespace kestrova::services {

namespace {

// "[json.exception.parse_error.101] parse error at ...": the bracketed id means nothing to a user.
std::string without_exception_id(const std::string& message) {
  if (!message.starts_with("[")) return message;
  const auto end = message.find("] ");
  return end == std::string::npos ? message : message.substr(end + 2);
}

}  // namespace

OrderedJson parse_strict_json(std::string_view text) {
  std::vector<std::set<std::string>> open_objects;  // the members seen so far, innermost last
  const auto check = [&](int, OrderedJson::parse_event_t event, OrderedJson& parsed) {
    using Event = OrderedJson::parse_event_t;
    if (event == Event::object_start) open_objects.emplace_back();
    if (event == Event::object_end) open_objects.pop_back();
    if (event == Event::key && !open_objects.back().insert(parsed.get<std::string>()).second)
      throw ReplyDecodeError("duplicate member `" + parsed.get<std::string>() + "`");
    return true;
  };
  try {
    return OrderedJson::parse(text, check);
  } catch (const OrderedJson::parse_error& e) {
    throw ReplyDecodeError(without_exception_id(e.what()));
  }
}

}  // namespace kestrova::services
