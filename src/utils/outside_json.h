#pragma once
// Reading JSON the program did not write itself: command arguments, stored
// columns, service replies, manifests and markers. Such text is bounded in
// nesting depth, so that parsing, copying, printing and destroying its value
// never recurse past a fixed limit, and every fault of the library reader
// becomes a text of ours.
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/errors.h"
#include "utils/json_columns.h"

namespace kestrova {

// No real value nests this deep; command arguments, records and replies stay far below it.
inline constexpr int kMaxJsonDepth = 128;
inline constexpr size_t kNoValueBound = std::numeric_limits<size_t>::max();

// Text that is not one JSON value: `what()` is the reader's message (line and
// column, or the number out of range), without the library's bracketed id.
struct JsonReadError : Error {
  using Error::Error;
};

// What a read found wrong besides the syntax. `path` names the object members
// that lead to the fault from the top ("" stands for an array element).
struct JsonFaults {
  std::optional<std::vector<std::string>> too_deep_at;  // the first container past the limit
  std::optional<std::string> duplicate_key;             // the first member named twice
  std::vector<std::string> duplicate_at;                // where that member lies, itself included
  std::optional<std::vector<std::string>> too_many_at;  // where the value bound ran out
  bool any() const { return too_deep_at || duplicate_key || too_many_at; }
};

// Reads exactly one value with white space around it, in time linear in its
// size. Throws JsonReadError on a syntax error; containers past kMaxJsonDepth
// are left out of the value and noted in `faults`, and so is the first member
// named twice (the library keeps its last value). Never recurses with the
// depth of the text. Past `max_values` values inside the top one, reading
// stops there and notes it: what was read is then incomplete.
Json read_json_noting_faults(std::string_view text, JsonFaults& faults,
                             size_t max_values = kNoValueBound);
OrderedJson read_ordered_json_noting_faults(std::string_view text, JsonFaults& faults);

// The same, but any fault throws JsonReadError: "nested deeper than 128
// levels", or "duplicate field `{key}`" when `refuse_duplicates`.
Json read_outside_json(std::string_view text, bool refuse_duplicates = false);
OrderedJson read_outside_ordered_json(std::string_view text, bool refuse_duplicates = false);

// Nothing where read_outside_json would throw; for readers that fall back.
std::optional<Json> try_read_outside_json(std::string_view text);

// Stored JSON text as reading it with try_read_outside_json and printing the
// value compactly gives it back, or `fallback` where that reads nothing.
// Text that already reads as that value, with every object's members in
// ascending byte order and none named twice, comes back as it stands:
// building and printing its value would only spend time on the same value.
std::string stored_json_text(std::string_view text, std::string_view fallback);

// Whether `text` read as JSON holds at most `max_values` values inside its top
// one, counted up to where text that is not JSON goes wrong. Builds nothing,
// in time linear in the text.
bool json_holds_at_most(std::string_view text, size_t max_values);

// The texts of the faults, for callers that word their own refusal.
std::string too_deep_text();
std::string duplicate_field_text(const std::string& key);

// The library's message without its "[json.exception.…] " id.
std::string json_library_message(const std::exception& e);

}  // namespace kestrova
