#include "utils/outside_json.h"

#include <optional>
#include <set>
#include <vector>

namespace kestrova {
namespace {

// Follows the parser's events to bound the depth and find repeated members.
// The library calls back at every container start (also inside one it was
// told to leave out) and at every member name, but at an end only when the
// container was kept, so the state is indexed by depth instead of pushed and popped.
template <class J>
class FaultWatch {
 public:
  explicit FaultWatch(JsonFaults& faults) : faults_(faults) {}

  bool operator()(int depth, typename J::parse_event_t event, J& parsed) {
    using Event = typename J::parse_event_t;
    const auto at = static_cast<size_t>(depth);
    if (event == Event::object_start || event == Event::array_start) {
      if (depth >= kMaxJsonDepth) {
        if (!faults_.too_deep_at) faults_.too_deep_at = path_to(at);
        return false;
      }
      open(at, event == Event::object_start);
    } else if (event == Event::key && at >= 1 && at <= kMaxJsonDepth) {
      note_key(at - 1, parsed.template get<std::string>());
    }
    return true;
  }

 private:
  void open(size_t at, bool is_object) {
    if (levels_.size() <= at) levels_.resize(at + 1);
    levels_[at].members.clear();
    levels_[at].current_key.clear();
    levels_[at].is_object = is_object;
  }

  void note_key(size_t object_at, const std::string& key) {
    auto& level = levels_[object_at];
    level.current_key = key;
    if (!level.members.insert(key).second && !faults_.duplicate_key) {
      faults_.duplicate_key = key;
      faults_.duplicate_at = path_to(object_at + 1);
    }
  }

  std::vector<std::string> path_to(size_t depth) const {
    std::vector<std::string> path;
    for (size_t i = 0; i < depth && i < levels_.size(); ++i)
      path.push_back(levels_[i].is_object ? levels_[i].current_key : std::string());
    return path;
  }

  struct Level {
    bool is_object = false;
    std::string current_key;
    std::set<std::string> members;
  };
  JsonFaults& faults_;
  std::vector<Level> levels_;
};

template <class J>
J read_noting(std::string_view text, JsonFaults& faults) {
  try {
    return J::parse(text, FaultWatch<J>(faults));
  } catch (const typename J::exception& e) {
    throw JsonReadError(json_library_message(e));
  }
}

template <class J>
J read_strictly(std::string_view text, bool refuse_duplicates) {
  JsonFaults faults;
  J value = read_noting<J>(text, faults);
  if (faults.too_deep_at) throw JsonReadError(too_deep_text());
  if (refuse_duplicates && faults.duplicate_key)
    throw JsonReadError(duplicate_field_text(*faults.duplicate_key));
  return value;
}

}  // namespace

Json read_json_noting_faults(std::string_view text, JsonFaults& faults) {
  return read_noting<Json>(text, faults);
}

OrderedJson read_ordered_json_noting_faults(std::string_view text, JsonFaults& faults) {
  return read_noting<OrderedJson>(text, faults);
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
