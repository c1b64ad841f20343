#include "app/staged_restore.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "db/maintenance.h"
#include "services/restore_stager.h"
#include "utils/errors.h"
#include "utils/file_write.h"
#include "utils/json_columns.h"
#include "utils/kill_point.h"
#include "utils/made_folders.h"
#include "utils/outside_json.h"
#include "utils/path_within.h"

namespace kestrova::app {

namespace fs = std::filesystem;

namespace {

// nlohmann keeps the last of two equal keys; the marker's root must appear
// once. Other members, repeated or not, are ignored.
Json parse_rejecting_duplicate_root(const std::string& text) {
  int roots_seen = 0;
  auto callback = [&](int depth, Json::parse_event_t event, Json& parsed) {
    const bool opens =
        event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && depth >= kMaxJsonDepth) throw Error("pending restore marker is not valid JSON");
    if (event == Json::parse_event_t::key && depth == 1 && parsed == "new_storage_root")
      ++roots_seen;
    return true;
  };
  Json value = Json::parse(text, callback, /*allow_exceptions=*/false);
  if (value.is_discarded()) throw Error("pending restore marker is not valid JSON");
  if (roots_seen > 1) throw Error("duplicate field `new_storage_root`");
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
// belong to the old database: replayed into the restored one they would
// corrupt it, yet they may hold its last commits. So they are set aside, and
// put back only if the swap fails. Once it is made, what any earlier start
// cut short set aside goes too.
class CompanionsSetAside {
 public:
  explicit CompanionsSetAside(const fs::path& live) : live_(live) {
    for (const char* suffix : kSuffixes) {
      const fs::path companion = fs::path(live).concat(suffix);
      const fs::path aside = aside_name(live, suffix);
      std::error_code ec;
      fs::rename(companion, aside, ec);
      if (!ec) moved_.emplace_back(companion, aside);
    }
  }
  void put_back() {
    for (const auto& [companion, aside] : moved_) {
      std::error_code ignored;
      fs::rename(aside, companion, ignored);
    }
  }
  void discard() {
    for (const char* suffix : kSuffixes) remove_quietly(aside_name(live_, suffix));
  }

 private:
  static constexpr const char* kSuffixes[] = {"-wal", "-shm"};
  static fs::path aside_name(const fs::path& live, const char* suffix) {
    return fs::path(live).concat(std::string(suffix) + ".replaced");
  }

  fs::path live_;
  std::vector<std::pair<fs::path, fs::path>> moved_;
};

// The live name goes to the staged database only once the old companions'
// new names are on disk, and the swap is on disk before it is reported.
bool swap_in(const fs::path& staged, const fs::path& live) {
  const fs::path folder = live.parent_path();
  CompanionsSetAside companions(live);
  try {
    flush_folder_entries(folder);
  } catch (const Error&) {
    companions.put_back();
    return false;
  }
  kill_point("restore:companions-set-aside");
  std::error_code ec;
  fs::rename(staged, live, ec);
  if (ec) {
    // Another file system: copy beside the target, then rename into place.
    try {
      copy_file_atomically(staged, live);
    } catch (const Error&) {
      companions.put_back();
      return false;
    }
    remove_quietly(staged);
  }
  companions.discard();
  try {
    flush_folder_entries(folder);
  } catch (const Error&) {
    // The swap is made; a later flush of the folder carries it.
  }
  return true;
}

// The root the restored database is to adopt at start-up maintenance, on
// disk before that database takes the live name; false when it cannot be.
// Without a root to hand on, none that an earlier start wrote may stay.
bool settle_root_to_adopt(const fs::path& file, const std::optional<std::string>& new_root) {
  try {
    if (new_root) {
      replace_file_durably(file, *new_root);
    } else if (fs::remove(file)) {
      flush_folder_entries(file.parent_path());
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Removes the marker, last of all: until it is gone on disk, the next start
// applies the restore again, or finishes it.
void forget_marker(const fs::path& marker) {
  std::error_code ec;
  if (!fs::remove(marker, ec)) return;
  try {
    flush_folder_entries(marker.parent_path());
  } catch (const Error&) {
    // The next start finds the marker without a staged database and removes it.
  }
}

}  // namespace

PendingMarker parse_pending_marker(const std::string& text) {
  Json value = parse_rejecting_duplicate_root(text);
  if (value.is_array() && value.size() == 1 && value[0].is_string())
    return {value[0].get<std::string>()};
  if (!value.is_object()) throw Error("invalid pending restore marker");
  auto root = value.find("new_storage_root");
  if (root == value.end()) throw Error("missing field `new_storage_root`");
  if (!root->is_string()) throw Error("invalid type for `new_storage_root`, expected a string");
  return {root->get<std::string>()};
}

void apply_staged_restore(const fs::path& data_dir) {
  services::sweep_unfinished_restore(data_dir);
  const fs::path marker = data_dir / "pending_restore.json";
  const fs::path staged = data_dir / "pending_restore.db";
  const fs::path root_file = data_dir / db::kPendingRootFile;
  if (!fs::exists(marker)) return;
  // No staged database beside the marker: a start cut short after the swap,
  // whose root waits on disk already, or a staging that never finished.
  if (!fs::exists(staged)) {
    forget_marker(marker);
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
  // A relative root would name a folder wherever the program happens to
  // start; like a damaged marker, it is not handed on.
  if (new_root && !is_adoptable_storage_root(*new_root)) new_root.reset();
  // A restored database without its root would keep the old folder: without
  // the root on disk, everything stays for the next start.
  if (!settle_root_to_adopt(root_file, new_root)) return;
  kill_point("restore:root-written");
  if (!swap_in(staged, data_dir / "kestrova.db")) {
    // The old database stays, and must not adopt the restore's root.
    settle_root_to_adopt(root_file, std::nullopt);
    return;
  }
  kill_point("restore:database-renamed");
  forget_marker(marker);
  kill_point("restore:marker-removed");
}

}  // namespace kestrova::app
