#pragma once
// Staging a restore from a backup folder: the backed-up documents are copied
// into a new storage root now; the backed-up database ("pending_restore.db")
// and the marker naming the new root ("pending_restore.json") wait in the
// application-data folder until the next start puts them in place.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::services {

inline constexpr std::string_view kPendingRestoreDb = "pending_restore.db";
inline constexpr std::string_view kPendingRestoreMarker = "pending_restore.json";
// Written before a restore copies anything and removed once its marker is
// written, one per restore ("restore_in_progress-<uuid>.txt"; every name
// with this stem and extension counts): "created" or "existing", a newline,
// then the new root.
inline constexpr std::string_view kUnfinishedRestoreRecord = "restore_in_progress.txt";

inline constexpr std::string_view kRestoreRunningText =
    "Another restore is running. Wait for it to finish, then try again.";

// {"new_storage_root":"<root>","encrypted":<bool>}: compact, no final
// newline. Whether the staged database was verified encrypted tells the next
// start that a plain one damaged since is not an encrypted library.
std::string pending_marker_text(const std::string& new_root, bool encrypted);

// Refuses a new root that is not an absolute path, that is the current
// storage root however written (a trailing "/", ".", "..", a link), or that
// lies in the backup folder. `storage_root` is none when it could not be read;
// a subfolder of it is accepted.
void refuse_unsafe_new_root(const std::string& new_root,
                            const std::optional<std::string>& storage_root,
                            const std::filesystem::path& backup_dir);

// Verifies the folder and, only when every listed file is present and intact
// and "kestrova.db" is among them, a library or encrypted, copies the listed files of "files" into
// `new_root` (replacing files of the same path there, leaving others) and
// stages the database and the marker in `data_dir`. Every file is hashed as
// it is copied and lands only if it still matches its manifest line. The
// copies, the staged database and then the marker are each on disk with
// their names, folders flushed, before the next step and the return. Throws
// Error with the texts of the check or the refusal, or IoError; the first
// failure ends it and leaves what was done so far, but never a marker that
// belongs to another staged database. A kill leaves the record of the
// unfinished restore for `sweep_unfinished_restore`. One restore at a time:
// while one runs, another is refused with kRestoreRunningText.
void restore_stage_task(const std::filesystem::path& backup_dir, const std::string& new_root,
                        const std::filesystem::path& data_dir);

// Called by a staging with "database-staged" once its database is in place
// and before its marker is written: tests start a second restore there.
using RestoreStepHook = std::function<void(std::string_view step)>;
void set_restore_step_hook(RestoreStepHook hook);

// Clears what each restore cut by a kill or a failure left, when its record
// is in `data_dir` and its marker was never written (no marker, or one that
// names another root, staged by an earlier restore): the new root when that
// restore created it, else only the hidden partial copies in it; and the
// hidden partial copy of the staged database. Then forgets the records.
// Never throws.
void sweep_unfinished_restore(const std::filesystem::path& data_dir);

}  // namespace kestrova::services
