#pragma once
// A restore is staged as `pending_restore.db` plus the marker
// `pending_restore.json`; the next start swaps the database in before it is
// opened, and hands the restored storage root on to start-up maintenance.
#include <filesystem>
#include <optional>
#include <string>

namespace kestrova::app {

struct PendingMarker {
  std::string new_storage_root;
};

// Reads the marker: an object with a text member `new_storage_root` (other
// members ignored), or a one-element array holding the root. Throws Error on
// anything else, including the member given twice.
PendingMarker parse_pending_marker(const std::string& text);

// Applies a staged restore in `data_dir`, when one is there. The live
// database and its -wal/-shm companions are replaced, never overwritten in
// place; if the swap cannot be done everything stays for the next start.
// Each step is on disk before the next (the root to adopt, the swap, the
// marker's removal last), so a cut anywhere leaves the old library untouched
// or a restore that the next start applies again or finishes.
void apply_staged_restore(const std::filesystem::path& data_dir);

}  // namespace kestrova::app
