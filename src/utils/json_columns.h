#pragma once
// JSON kept in text columns. Reading never fails: a NULL column, text that is
// not JSON, or JSON of another shape falls back. Writing is compact with the
// members of every object in ascending byte order of their keys.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kestrova {

using Json = nlohmann::json;                // keys sorted by bytes: for columns
using OrderedJson = nlohmann::ordered_json;  // keys in declared order: for records

Json json_list_or_empty(const std::optional<std::string>& column);
Json json_object_or_empty(const std::optional<std::string>& column);
// The parsed list, or null when the column holds no list.
Json json_list_or_null(const std::optional<std::string>& column);
// Any JSON value, or null when the column is NULL or not JSON.
Json json_value_or_null(const std::optional<std::string>& column);
// Any JSON value the text holds (null included), or `fallback` when it is not JSON.
Json json_value_or(const std::string& text, Json fallback);

std::string to_json_column(const Json& value);

// A record member: the value, or null when absent.
template <class T>
OrderedJson optional_member(const std::optional<T>& value) {
  return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

}  // namespace kestrova
