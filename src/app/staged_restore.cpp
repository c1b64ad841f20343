#include "app/staged_restore.h"

#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "utils/errors.h"
#include "utils/file_write.h"
#include "utils/json_columns.h"

namespace kestrova::app {

namespace fs = std::filesystem;

namespace {

// nlohmann keeps the last of two equal keys; the marker must have one.
Json parse_rejecting_duplicate_keys(const std::string& text) {
  std::vector<std::set<std::string>> keys_per_object;
  bool duplicate = false;
  auto callback = [&](int, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::object_start) keys_per_object.emplace_back();
    if (event == Json::parse_event_t::object_end) keys_per_object.pop_back();
    if (event == Json::parse_event_t::key && !keys_per_object.back().insert(parsed).second)
      duplicate = true;
    return true;
  };
  Json value = Json::parse(text, callback, /*allow_exceptions=*/false);
  if (value.is_discarded()) throw Error("pending restore marker is not valid JSON");
  if (duplicate) throw Error("duplicate field `new_storage_root`");
  return value;
}

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Moves the staged database over the live one. The live file's -wal and -shm
// belong to the old database; left behind they would be replayed into the
// restored one.
bool swap_in(const fs::path& staged, const fs::path& live) {
  remove_quietly(fs::path(live).concat("-wal"));
  remove_quietly(fs::path(live).concat("-shm"));
  std::error_code ec;
  fs::rename(staged, live, ec);
  if (!ec) return true;
  // Another file system: copy beside the target, then rename into place.
  try {
    copy_file_atomically(staged, live);
  } catch (const Error&) {
    return false;
  }
  remove_quietly(staged);
  return true;
}

}  // namespace

PendingMarker parse_pending_marker(const std::string& text) {
  Json value = parse_rejecting_duplicate_keys(text);
  if (value.is_array() && value.size() == 1 && value[0].is_string())
    return {value[0].get<std::string>()};
  if (!value.is_object()) throw Error("invalid pending restore marker");
  auto root = value.find("new_storage_root");
  if (root == value.end()) throw Error("missing field `new_storage_root`");
  if (!root->is_string()) throw Error("invalid type for `new_storage_root`, expected a string");
  return {root->get<std::string>()};
}

void apply_staged_restore(const fs::path& data_dir) {
  const fs::path marker = data_dir / "pending_restore.json";
  const fs::path staged = data_dir / "pending_restore.db";
  if (!fs::exists(marker)) return;
  if (!fs::exists(staged)) {
    remove_quietly(marker);
    return;
  }
  std::optional<std::string> new_root;
  if (auto text = read_text(marker)) {
    try {
      new_root = parse_pending_marker(*text).new_storage_root;
    } catch (const Error&) {
      // A damaged marker still lets the verified database in.
    }
  }
  if (!swap_in(staged, data_dir / "kestrova.db")) return;
  remove_quietly(marker);
  if (new_root) {
    try {
      write_file_owned(data_dir / "pending_restore_root.txt", *new_root);
    } catch (const Error&) {
    }
  }
}

}  // namespace kestrova::app
