#include "utils/outside_json.h"

#include <optional>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace kestrova {
namespace {

// Builds the value from the parser's events in one pass. The library's own
// builder with a callback rescans an array for a left-out element each time
// one of its objects ends, which made wide arrays of objects quadratic; this
// one leaves containers past the depth bound out by not building them, notes
// the first member named twice (the last value stays, as the library keeps
// it), and stops once the value holds more than `max_values` values.
template <class J>
class ValueBuilder : public nlohmann::json_sax<J> {
 public:
  using typename nlohmann::json_sax<J>::number_integer_t;
  using typename nlohmann::json_sax<J>::number_unsigned_t;
  using typename nlohmann::json_sax<J>::number_float_t;
  using typename nlohmann::json_sax<J>::string_t;
  using typename nlohmann::json_sax<J>::binary_t;

  ValueBuilder(J& root, JsonFaults& faults, size_t max_values)
      : root_(root), faults_(faults), max_values_(max_values) {}

  bool null() override { return skipping() || put(J(nullptr)); }
  bool boolean(bool v) override { return skipping() || put(J(v)); }
  bool number_integer(number_integer_t v) override { return skipping() || put(J(v)); }
  bool number_unsigned(number_unsigned_t v) override { return skipping() || put(J(v)); }
  bool number_float(number_float_t v, const string_t&) override { return skipping() || put(J(v)); }
  bool string(string_t& v) override { return skipping() || put(J(std::move(v))); }
  bool binary(binary_t&) override { return false; }  // JSON text holds none

  bool start_object(std::size_t) override { return open(J::object()); }
  bool start_array(std::size_t) override { return open(J::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    if (skipping()) return true;
    Level& level = levels_[open_ - 1];
    const bool is_new = insert_member(level, name);
    level.key = std::move(name);
    if (!is_new && !faults_.duplicate_key) {
      faults_.duplicate_key = level.key;
      faults_.duplicate_at = path();
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    error_ = json_library_message(e);
    return false;
  }

  const std::optional<std::string>& error() const { return error_; }

 private:
  struct Level {
    J* value = nullptr;
    std::string key;                          // the member being read, in an object
    J* slot = nullptr;                        // where that member's value goes
    std::unordered_set<std::string> members;  // for objects that keep their order
  };

  bool skipping() const { return skipped_ > 0; }

  bool open(J container) {
    if (skipping() || open_ >= static_cast<size_t>(kMaxJsonDepth)) {
      if (!skipping() && !faults_.too_deep_at) faults_.too_deep_at = path();
      ++skipped_;
      return true;
    }
    J* placed = place(std::move(container));
    if (!placed) return false;
    // Levels are kept for the next container at the same depth: a wide list
    // of small objects then makes no key or set of its own per object.
    if (levels_.size() == open_) levels_.emplace_back();
    Level& level = levels_[open_++];
    level.value = placed;
    level.key.clear();
    level.slot = nullptr;
    // Emptied by a new set: clearing one walks every bucket it ever grew.
    if (!level.members.empty()) level.members = {};
    return true;
  }

  bool close() {
    if (skipping()) {
      --skipped_;
      return true;
    }
    --open_;
    return true;
  }

  bool put(J value) { return place(std::move(value)) != nullptr; }

  // Puts `value` where the next value goes and returns it, or nothing past the bound.
  J* place(J value) {
    if (open_ == 0) {
      root_ = std::move(value);
      return &root_;
    }
    if (++values_ > max_values_) {
      if (!faults_.too_many_at) faults_.too_many_at = path();
      return nullptr;
    }
    Level& level = levels_[open_ - 1];
    if (level.value->is_array()) {
      auto& items = level.value->template get_ref<typename J::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    *level.slot = std::move(value);
    return level.slot;
  }

  // Makes room for member `name` and tells whether it is new; a member named
  // again keeps its place and takes the later value.
  bool insert_member(Level& level, const std::string& name) {
    auto& members = level.value->template get_ref<typename J::object_t&>();
    if constexpr (std::is_same_v<J, OrderedJson>) {
      // Finding a member in an ordered object walks all of them; a set beside it does not.
      if (level.members.insert(name).second) {
        members.emplace_back(name, nullptr);
        level.slot = &members.back().second;
        return true;
      }
      level.slot = &members.find(name)->second;
      return false;
    } else {
      const auto [at, is_new] = members.try_emplace(name, nullptr);
      level.slot = &at->second;
      return is_new;
    }
  }

  // The members that lead to the container being read ("" for an array element).
  std::vector<std::string> path() const {
    std::vector<std::string> keys;
    keys.reserve(open_);
    for (size_t i = 0; i < open_; ++i)
      keys.push_back(levels_[i].value->is_object() ? levels_[i].key : std::string());
    return keys;
  }

  J& root_;
  JsonFaults& faults_;
  size_t max_values_;
  size_t values_ = 0;
  size_t skipped_ = 0;         // containers open past the depth bound
  std::vector<Level> levels_;  // the first `open_` are the containers being read
  size_t open_ = 0;
  std::optional<std::string> error_;
};

template <class J>
J read_noting(std::string_view text, JsonFaults& faults, size_t max_values) {
  J value;
  ValueBuilder<J> builder(value, faults, max_values);
  try {
    J::sax_parse(text.begin(), text.end(), &builder);
  } catch (const typename J::exception& e) {
    throw JsonReadError(json_library_message(e));
  }
  if (builder.error()) throw JsonReadError(*builder.error());
  return value;
}

template <class J>
J read_strictly(std::string_view text, bool refuse_duplicates) {
  JsonFaults faults;
  J value = read_noting<J>(text, faults, kNoValueBound);
  if (faults.too_deep_at) throw JsonReadError(too_deep_text());
  if (refuse_duplicates && faults.duplicate_key)
    throw JsonReadError(duplicate_field_text(*faults.duplicate_key));
  return value;
}

}  // namespace

Json read_json_noting_faults(std::string_view text, JsonFaults& faults, size_t max_values) {
  return read_noting<Json>(text, faults, max_values);
}

OrderedJson read_ordered_json_noting_faults(std::string_view text, JsonFaults& faults) {
  return read_noting<OrderedJson>(text, faults, kNoValueBound);
}

Json read_outside_json(std::string_view text, bool refuse_duplicates) {
  return read_strictly<Json>(text, refuse_duplicates);
}

OrderedJson read_outside_ordered_json(std::string_view text, bool refuse_duplicates) {
  return read_strictly<OrderedJson>(text, refuse_duplicates);
}

std::optional<Json> try_read_outside_json(std::string_view text) {
  try {
    return read_outside_json(text);
  } catch (const JsonReadError&) {
    return std::nullopt;
  }
}

namespace {

// Follows the parser's events without building a value, and stops at the
// first object whose members are not in ascending order or a container past
// the depth bound.
class PrintedAlikeCheck : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(true); }
  bool key(string_t& name) override {
    auto& last = last_keys_.back();
    if (last && *last >= name) return false;
    last = name;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool open(bool is_object) {
    if (depth_ >= kMaxJsonDepth) return false;
    ++depth_;
    if (is_object) last_keys_.emplace_back();
    objects_.push_back(is_object);
    return true;
  }
  bool close() {
    if (objects_.back()) last_keys_.pop_back();
    objects_.pop_back();
    --depth_;
    return true;
  }

  int depth_ = 0;
  std::vector<bool> objects_;
  std::vector<std::optional<std::string>> last_keys_;
};

}  // namespace

std::string stored_json_text(std::string_view text, std::string_view fallback) {
  PrintedAlikeCheck check;
  if (Json::sax_parse(text.begin(), text.end(), &check)) return std::string(text);
  const auto value = try_read_outside_json(text);
  if (!value) return std::string(fallback);
  return value->dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Counts the values below the top one and stops past the bound.
class ValueCount : public nlohmann::json_sax<Json> {
 public:
  explicit ValueCount(size_t max_values) : max_values_(max_values) {}
  bool null() override { return count(); }
  bool boolean(bool) override { return count(); }
  bool number_integer(number_integer_t) override { return count(); }
  bool number_unsigned(number_unsigned_t) override { return count(); }
  bool number_float(number_float_t, const string_t&) override { return count(); }
  bool string(string_t&) override { return count(); }
  bool binary(binary_t&) override { return count(); }
  bool start_object(std::size_t) override { return count(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return count(); }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
  bool past_bound() const { return seen_ > max_values_ + 1; }

 private:
  bool count() { return ++seen_ <= max_values_ + 1; }  // the top value is not counted

  size_t max_values_;
  size_t seen_ = 0;
};

}  // namespace

bool json_holds_at_most(std::string_view text, size_t max_values) {
  ValueCount count(max_values);
  Json::sax_parse(text.begin(), text.end(), &count);
  return !count.past_bound();
}

std::string too_deep_text() {
  return "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
}

std::string duplicate_field_text(const std::string& key) { return "duplicate field `" + key + "`"; }

std::string json_library_message(const std::exception& e) {
  const std::string_view text = e.what();
  if (!text.starts_with("[json.exception.")) return std::string(text);
  const auto id_end = text.find("] ");
  return std::string(id_end == std::string_view::npos ? text : text.substr(id_end + 2));
}

}  // namespace kestrova
