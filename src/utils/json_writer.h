#pragma once
// Writing JSON straight into text, for answers too large to build as a JSON
// value first: a list of thousands of records spends most of its time
// allocating and freeing the value's nodes. The text reads back as the value
// the same members would make, printed with invalid UTF-8 replaced.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/json_columns.h"

namespace kestrova {

// JSON text a command answers as it stands.
struct JsonText {
  std::string text;
};

class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);

  // Text is written with `"`, `\` and control characters escaped; each
  // ill-formed UTF-8 sequence becomes U+FFFD, so the text is always JSON.
  JsonWriter& string(std::string_view text);
  JsonWriter& optional_string(const std::optional<std::string>& text);  // null when absent
  JsonWriter& string_list(const std::vector<std::string>& texts);
  JsonWriter& integer(int64_t number);
  JsonWriter& boolean(bool value);
  JsonWriter& null();
  // Text that already is one whole JSON value.
  JsonWriter& raw(std::string_view json);

  // An object's member: its key, then the value; absent values are null.
  JsonWriter& member(std::string_view name, const std::string& text);
  JsonWriter& member(std::string_view name, const std::optional<std::string>& text);
  JsonWriter& member(std::string_view name, int64_t number);
  JsonWriter& member(std::string_view name, const std::vector<std::string>& texts);
  JsonWriter& member(std::string_view name, const std::optional<std::vector<std::string>>& texts);

  void reserve(size_t bytes) { out_.reserve(bytes); }
  const std::string& text() const { return out_; }
  JsonText take() { return {std::move(out_)}; }

 private:
  void separate();
  void escaped(std::string_view text);

  std::string out_;
  bool after_value_ = false;  // a value just ended, so the next one needs a comma
};

}  // namespace kestrova
