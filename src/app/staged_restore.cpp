#include "app/staged_restore.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "db/library_copy.h"
#include "db/maintenance.h"
#include "services/replaced_library.h"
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

// Moves the staged database over the live one. The live database, with its
// -wal and -shm, is kept under other names: replayed into the restored one
// its log would corrupt it, yet it may hold its last commits, and the
// restored one has yet to open. Should the swap fail, it goes back at once.
bool swap_in(const fs::path& staged, const fs::path& live) {
  if (!services::set_live_library_aside(live)) return false;
  kill_point("restore:companions-set-aside");
  std::error_code ec;
  fs::rename(staged, live, ec);
  if (ec) {
    // Another file system: copy beside the target, then rename into place.
    try {
      copy_file_atomically(staged, live);
    } catch (const Error&) {
      try {
        services::put_back_replaced_library(live);
      } catch (const Error&) {
        // Kept under its other name, it comes back at the next start.
      }
      return false;
    }
    remove_quietly(staged);
  }
  try {
    flush_folder_entries(live.parent_path());
  } catch (const Error&) {
    // The swap is made; a later flush of the folder carries it.
  }
  return true;
}

// Why the staged database must not take the live one's place, or none. Only
// a plain copy can be checked; an encrypted one waits for its key, unless the
// restore verified it plain, and damage since made it look encrypted.
std::optional<std::string> staged_copy_refusal(const fs::path& staged,
                                               std::optional<bool> verified_encrypted) {
  const db::LibraryCopyCheck check = db::check_library_copy(staged);
  if (check.kind == db::LibraryCopyKind::kNotALibrary) return check.problem;
  if (check.kind == db::LibraryCopyKind::kEncrypted && verified_encrypted == false)
    return std::string("it was verified as a plain library, and its bytes are no longer one");
  return std::nullopt;
}

std::string restore_refused_text(const std::string& problem) {
  return std::string(kRestoreFailedPrefix) + "its copy of the library is not a Kestrova library (" +
         problem + "). " + std::string(kRestoreKeptLibraryText);
}

// Drops a staged restore that can never be applied: the next start opens
// the library as it is.
void drop_staged_restore(const fs::path& staged, const fs::path& marker) {
  remove_quietly(staged);
  remove_quietly(marker);
  try {
    flush_folder_entries(marker.parent_path());
  } catch (const Error&) {
    // Were they to come back, this start's check would refuse them again.
  }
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

// Removes a file of the staged restore, its removal on disk before the next
// step: the marker last of all, for until it is gone on disk the next start
// applies the restore again, or finishes it. Should a removal not reach the
// disk, the next start finds the file and removes it again.
void remove_durably(const fs::path& file) {
  std::error_code ec;
  if (!fs::remove(file, ec)) return;
  try {
    flush_folder_entries(file.parent_path());
  } catch (const Error&) {
  }
}

}  // namespace

PendingMarker parse_pending_marker(const std::string& text) {
  Json value = parse_rejecting_duplicate_root(text);
  if (value.is_array() && value.size() == 1 && value[0].is_string())
    return {value[0].get<std::string>(), std::nullopt};
  if (!value.is_object()) throw Error("invalid pending restore marker");
  auto root = value.find("new_storage_root");
  if (root == value.end()) throw Error("missing field `new_storage_root`");
  if (!root->is_string()) throw Error("invalid type for `new_storage_root`, expected a string");
  std::optional<bool> encrypted;
  if (auto flag = value.find("encrypted"); flag != value.end() && flag->is_boolean())
    encrypted = flag->get<bool>();
  return {root->get<std::string>(), encrypted};
}

std::optional<std::string> apply_staged_restore(const fs::path& data_dir) {
  const fs::path live = data_dir / "kestrova.db";
  services::finish_put_back(live);
  services::sweep_unfinished_restore(data_dir);
  const fs::path marker = data_dir / "pending_restore.json";
  const fs::path staged = data_dir / "pending_restore.db";
  const fs::path root_file = data_dir / db::kPendingRootFile;
  if (!fs::exists(marker)) {
    // A staged database that no marker names is never applied: a restore
    // killed before its marker (by an older version, which kept no record of
    // it) or a swap whose removal of the copy failed. It is as large as the
    // library.
    remove_durably(staged);
    return std::nullopt;
  }
  // No staged database beside the marker: a start cut short after the swap,
  // whose root waits on disk already, or a staging that never finished.
  if (!fs::exists(staged)) {
    remove_durably(marker);
    return std::nullopt;
  }
  std::optional<PendingMarker> parsed;
  if (auto text = read_text(marker)) {
    try {
      parsed = parse_pending_marker(*text);
    } catch (const Error&) {
      // A damaged marker still lets the verified database in.
    }
  }
  if (const auto refusal =
          staged_copy_refusal(staged, parsed ? parsed->encrypted : std::optional<bool>())) {
    // A root that an earlier start cut short wrote is not the live library's.
    settle_root_to_adopt(root_file, std::nullopt);
    drop_staged_restore(staged, marker);
    return restore_refused_text(*refusal);
  }
  // An earlier restore that never opened (encrypted, never unlocked) gives
  // way to this one: the library kept from before it comes back first.
  if (services::replaced_library_kept(live)) {
    try {
      services::put_back_replaced_library(live);
    } catch (const Error&) {
      return std::nullopt;  // everything stays for the next start
    }
  }
  std::optional<std::string> new_root;
  if (parsed) new_root = parsed->new_storage_root;
  // A relative root would name a folder wherever the program happens to
  // start; like a damaged marker, it is not handed on.
  if (new_root && !is_adoptable_storage_root(*new_root)) new_root.reset();
  // A restored database without its root would keep the old folder: without
  // the root on disk, everything stays for the next start.
  if (!settle_root_to_adopt(root_file, new_root)) return std::nullopt;
  kill_point("restore:root-written");
  if (!swap_in(staged, live)) {
    // The old database stays, and must not adopt the restore's root.
    settle_root_to_adopt(root_file, std::nullopt);
    return std::nullopt;
  }
  kill_point("restore:database-renamed");
  remove_durably(marker);
  kill_point("restore:marker-removed");
  return std::nullopt;
}

std::optional<std::string> settle_replaced_library(const fs::path& data_dir, bool locked,
                                                   const std::optional<std::string>& failure) {
  const fs::path live = data_dir / "kestrova.db";
  if (locked || !services::replaced_library_kept(live)) return std::nullopt;
  if (!failure) {
    services::discard_replaced_library(live);
    return std::nullopt;
  }
  try {
    services::put_back_replaced_library(live);
  } catch (const Error&) {
    return std::nullopt;  // kept for the next start, which tries again
  }
  // The kept library must not adopt the root handed to the restored one.
  settle_root_to_adopt(data_dir / db::kPendingRootFile, std::nullopt);
  return std::string(kRestoreFailedPrefix) + "its copy of the library did not open (" + *failure +
         "). " + std::string(kRestoreKeptLibraryText);
}

}  // namespace kestrova::app
