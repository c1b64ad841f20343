#include "utils/json_columns.h"

#include "utils/outside_json.h"

namespace kestrova {
namespace {

// The column's JSON, or nothing when it is NULL or not JSON (never throws).
std::optional<Json> parse_column(const std::optional<std::string>& column) {
  if (!column) return std::nullopt;
  return try_read_outside_json(*column);
}

}  // namespace

Json json_list_or_empty(const std::optional<std::string>& column) {
  auto value = parse_column(column);
  return value && value->is_array() ? std::move(*value) : Json::array();
}

Json json_object_or_empty(const std::optional<std::string>& column) {
  auto value = parse_column(column);
  return value && value->is_object() ? std::move(*value) : Json::object();
}

Json json_list_or_null(const std::optional<std::string>& column) {
  auto value = parse_column(column);
  return value && value->is_array() ? std::move(*value) : Json(nullptr);
}

Json json_value_or_null(const std::optional<std::string>& column) {
  return parse_column(column).value_or(Json(nullptr));
}

Json json_value_or(const std::string& text, Json fallback) {
  return parse_column(text).value_or(std::move(fallback));
}

std::string to_json_column(const Json& value) {
  // Text built in C++ may hold invalid UTF-8 (a file name from disk); writing a
  // column must not fail for it, so such bytes become U+FFFD.
  return value.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

}  // namespace kestrova
