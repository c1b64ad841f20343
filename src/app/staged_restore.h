#pragma once
// A restore is staged as `pending_restore.db` plus the marker
// `pending_restore.json`; the next start swaps the database in before it is
// opened, and hands the restored storage root on to start-up maintenance.
// The library it replaces is kept until the restored one has opened, and
// put back when it does not; the error screen then says why.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::app {

// How the start-up error begins when a restore was not applied.
inline constexpr std::string_view kRestoreFailedPrefix = "The backup could not be restored: ";
inline constexpr std::string_view kRestoreKeptLibraryText =
    "Your library is as it was before the restore. Choose Retry to open it.";

struct PendingMarker {
  std::string new_storage_root;
  // Whether the restore verified the staged database encrypted; none from a
  // marker that does not say.
  std::optional<bool> encrypted;
};

// Reads the marker: an object with a text member `new_storage_root` (other
// members ignored), or a one-element array holding the root. Throws Error on
// anything else, including the member given twice.
PendingMarker parse_pending_marker(const std::string& text);

// Applies a staged restore in `data_dir`, when one is there. The live
// database and its -wal/-shm companions are set aside, never overwritten in
// place; if the swap cannot be done everything stays for the next start.
// Each step is on disk before the next (the root to adopt, the swap, the
// marker's removal last), so a cut anywhere leaves the old library untouched
// or a restore that the next start applies again or finishes. A staged copy
// that is not a library (damaged since it was verified) is dropped, the live
// library untouched: answers the text for the error screen then. A staged
// database without a marker, which nothing would ever apply, is removed.
std::optional<std::string> apply_staged_restore(const std::filesystem::path& data_dir);

// Once the start has opened the library: a library kept from before a restore
// goes when the restored one opened (`failure` none), and comes back when it
// failed, answering the text for the error screen. While the restored one is
// `locked`, it stays until the library is unlocked.
std::optional<std::string> settle_replaced_library(const std::filesystem::path& data_dir,
                                                   bool locked,
                                                   const std::optional<std::string>& failure);

}  // namespace kestrova::app
