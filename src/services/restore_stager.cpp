#include "services/restore_stager.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "services/backup_manifest.h"
#include "services/backup_verifier.h"
#include "utils/errors.h"
#include "utils/fd.h"
#include "utils/file_write.h"
#include "utils/hashed_copy.h"
#include "utils/json_columns.h"
#include "utils/kept_name.h"
#include "utils/made_folders.h"
#include "utils/naming_calls.h"
#include "utils/path_within.h"
#include "utils/paths.h"
#include "utils/sha256.h"
#include "utils/uuid.h"

namespace kestrova::services {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kVectorIndexFolder = ".vectors";

std::mutex restore_running;
RestoreStepHook step_hook;

// Refuses a folder that cannot take the library's place, in the order the
// user can mend it: its files first, then its database.
void refuse_unrestorable(const BackupVerifyReport& report) {
  // Damaged copies are restored all the same: they are the best there is.
  if (!report.mismatches.empty() || !report.missing.empty())
    throw Error("Backup verification failed (" + std::to_string(report.mismatches.size()) +
                " mismatched, " + std::to_string(report.missing.size()) +
                " missing) — restore aborted");
  if (report.database == BackupDatabase::kUnlisted)
    throw Error("The backup's manifest does not list kestrova.db — restore aborted");
  if (report.database == BackupDatabase::kNotALibrary)
    throw Error("The backup's kestrova.db is not a Kestrova library (" + report.database_problem +
                ") — restore aborted");
}

// Listed: a report whose database is unlisted was refused.
const ManifestEntry& listed_database(const BackupManifest& manifest) {
  return *std::find_if(manifest.files.begin(), manifest.files.end(),
                       [](const ManifestEntry& e) { return e.path == kBackupDbFile; });
}

// The path below "files" of a listed document, or none for any other entry
// and for the sidecar's index, which a backup never holds.
std::optional<fs::path> document_path(const ManifestEntry& entry) {
  const std::string prefix = std::string(kFilesFolder) + "/";
  if (!entry.path.starts_with(prefix)) return std::nullopt;
  const fs::path relative = fs::path(entry.path.substr(prefix.size()));
  for (const auto& part : relative.parent_path())
    if (part == kVectorIndexFolder) return std::nullopt;
  return relative;
}

// What lands is what was verified: a file changed since is not placed. The
// copy's bytes are on disk when `place` places it; its name is the caller's
// to flush.
template <typename Place>
void copy_verified(const fs::path& source, const ManifestEntry& entry, const fs::path& target,
                   Place&& place) {
  StagedCopy copy(source, target.parent_path(), StagedCopy::new_staging_name(),
                  Flush::kInConstructor, CopyMode::kSource);
  if (copy.copied().sha256 != entry.sha256)
    throw Error("Backup file " + entry.path + " changed after it was verified — restore aborted");
  place(copy);
}

// The hash of the file the drive finds under `path` (asked through the
// naming calls: a drive may take the name for another entry's), or none.
// Throws IoError when a read fails.
std::optional<std::string> sha256_found_at(const fs::path& path) {
  const int fd = naming_calls().open_for_reading(path.c_str());
  if (fd < 0) return std::nullopt;
  const UniqueFd file(fd);
  Sha256 digest;
  std::vector<char> buffer(65'536);
  while (const std::size_t n = read_some(file.get(), buffer.data(), buffer.size()))
    digest.update(buffer.data(), n);
  return digest.hex();
}

// The documents a restore has placed in its new root. A drive that takes two
// names for one (case folded, a trailing dot dropped) would give two
// documents one file: no restored file ever replaces another, and each keeps
// the very name its document's row holds.
class RestoredFiles {
 public:
  explicit RestoredFiles(fs::path root) : root_(std::move(root)) {}

  // Places the verified copy of `entry` at `relative` below the root. A file
  // the folder held before the restore is replaced, as it always was.
  void place(StagedCopy& copy, const ManifestEntry& entry, const fs::path& relative) {
    const fs::path target = root_ / relative;
    try {
      copy.place_at(target);
    } catch (const DestinationExists&) {
      if (const auto other = placed_under_name_of(relative))
        throw Error("Backup files " + *other + " and " + entry.path + " would be one file in " +
                    root_.string() +
                    ": its drive takes their names for one — restore aborted. Restore into a "
                    "folder on a drive that tells them apart.");
      copy.place_over(target);
    } catch (const NameRefused&) {
      throw Error("Backup file " + entry.path + " cannot be restored into " + root_.string() +
                  ": its drive cannot hold that name — restore aborted. Restore into a folder on "
                  "another drive.");
    }
    placed_.emplace(relative, PlacedFile{entry.path, entry.sha256});
    relatives_.push_back(relative);
  }

  // Refuses a restore of a file the drive keeps under another name than its
  // document's row holds, once per folder listing.
  void require_names_kept() const {
    std::map<fs::path, std::vector<std::string>> by_folder;
    for (const auto& relative : relatives_)
      by_folder[relative.parent_path()].push_back(relative.filename().string());
    for (const auto& [folder, names] : by_folder) {
      const auto changed = names_not_listed(root_ / folder, names);
      if (!changed.empty())
        throw Error("Backup file " + std::string(kFilesFolder) + "/" +
                    (folder / changed.front()).generic_string() + " would not keep its name in " +
                    root_.string() +
                    ": its drive changes that name — restore aborted. Restore into a folder on "
                    "another drive.");
    }
  }

  const std::vector<fs::path>& relatives() const { return relatives_; }

 private:
  struct PlacedFile {
    std::string manifest_path;
    std::string sha256;
  };

  // The manifest path of the file this restore placed that the drive finds
  // under the name of `relative`, which the folder does not list as it
  // stands (a name taken for another, case folded): told by the listing and
  // the bytes found, as inode numbers cannot tell (a FUSE drive gives them
  // per path). None for a file of that very name, or one the folder held before.
  std::optional<std::string> placed_under_name_of(const fs::path& relative) const {
    const fs::path target = root_ / relative;
    std::optional<std::string> found;
    try {
      if (names_not_listed(target.parent_path(), {relative.filename().string()}).empty())
        return std::nullopt;
      found = sha256_found_at(target);
    } catch (const IoError&) {
      return std::nullopt;
    }
    for (const auto& [placed, file] : placed_) {
      if (placed.parent_path() == relative.parent_path() && file.sha256 == found)
        return file.manifest_path;
    }
    return std::nullopt;
  }

  fs::path root_;
  std::map<fs::path, PlacedFile> placed_;  // by the path below the root
  std::vector<fs::path> relatives_;
};

void make_folder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) throw IoError(ec);
}

// Flushes each folder below `root` that leads to one of the restored files
// (their paths below it), once, then the root's own entries and the folders
// made above it: the restored tree is on disk before a marker can name it.
void flush_restored_tree(const fs::path& root, const std::vector<fs::path>& restored,
                         const std::vector<fs::path>& made_above) {
  std::set<fs::path> folders;
  for (const auto& file : restored) {
    for (fs::path folder = file.parent_path(); !folder.empty(); folder = folder.parent_path())
      folders.insert(folder);
  }
  for (const auto& folder : folders) flush_folder_entries(root / folder);
  flush_folder_entries(root, made_above);
}

// An earlier marker would hand its root on with the database staged now; its
// removal is on disk before that database takes its name.
void drop_earlier_marker(const fs::path& marker) {
  std::error_code ec;
  if (!fs::remove(marker, ec) && !ec) return;
  if (ec) throw IoError(ec);
  flush_folder_entries(marker.parent_path());
}

void remove_hidden_copies(const fs::path& folder, bool recursive) {
  std::error_code ec;
  std::vector<fs::path> copies;
  const auto collect = [&](const fs::directory_entry& entry) {
    if (StagedCopy::is_staging_name(entry.path().filename().string()) &&
        entry.is_regular_file(ec) && !entry.is_symlink(ec))
      copies.push_back(entry.path());
  };
  if (recursive) {
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      collect(*it);
  } else {
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      collect(*it);
  }
  for (const auto& copy : copies) fs::remove(copy, ec);
}

std::optional<std::string> read_text_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path new_record_path(const fs::path& data_dir) {
  const std::string_view name = kUnfinishedRestoreRecord;
  const auto dot = name.rfind('.');
  return data_dir /
         (std::string(name.substr(0, dot)) + "-" + new_uuid_v4() + std::string(name.substr(dot)));
}

bool is_record_name(const std::string& name) {
  const std::string_view record = kUnfinishedRestoreRecord;
  const auto dot = record.rfind('.');
  return name.starts_with(record.substr(0, dot)) && name.ends_with(record.substr(dot));
}

std::vector<fs::path> unfinished_records(const fs::path& data_dir) {
  std::vector<fs::path> records;
  std::error_code ec;
  for (fs::directory_iterator it(data_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (is_record_name(it->path().filename().string()) && it->is_regular_file(ec))
      records.push_back(it->path());
  }
  return records;
}

// Whether a staged marker belongs to the restore into `new_root`: a marker
// that cannot be read is taken to, so that nothing it may stage is removed.
bool marker_is_for(const fs::path& marker, const std::string& new_root) {
  const auto text = read_text_file(marker);
  if (!text) return true;
  const Json value = Json::parse(*text, nullptr, false);
  if (!value.is_object()) return true;
  const auto root = value.find("new_storage_root");
  if (root == value.end() || !root->is_string()) return true;
  return root->get<std::string>() == new_root;
}

// Undoes one unfinished restore unless its marker was written; true when it
// was undone.
bool sweep_record(const fs::path& data_dir, const std::string& record) {
  const auto newline = record.find('\n');
  if (newline == std::string::npos) return false;
  const std::string new_root = record.substr(newline + 1);
  std::error_code ec;
  const fs::path marker = data_dir / kPendingRestoreMarker;
  // A restore whose marker is written is whole: the next start applies it.
  if (fs::exists(marker, ec) && marker_is_for(marker, new_root)) return false;
  if (is_adoptable_storage_root(new_root)) {
    if (record.substr(0, newline) == "created")
      fs::remove_all(new_root, ec);
    else
      remove_hidden_copies(new_root, true);
  }
  return true;
}

}  // namespace

std::string pending_marker_text(const std::string& new_root, bool encrypted) {
  return OrderedJson{{"new_storage_root", new_root}, {"encrypted", encrypted}}.dump();
}

void set_restore_step_hook(RestoreStepHook hook) { step_hook = std::move(hook); }

void refuse_unsafe_new_root(const std::string& new_root,
                            const std::optional<std::string>& storage_root,
                            const fs::path& backup_dir) {
  require_storage_root(new_root, "restore a backup into it");
  if (is_system_folder(new_root))
    throw Error(
        "Choose a folder of your own to restore into, not a folder of the operating system.");
  if (storage_root && !storage_root->empty() &&
      resolved_path(new_root) == resolved_path(*storage_root))
    throw Error("Choose a NEW, empty folder to restore into (not the current storage location).");
  if (is_same_or_inside(new_root, backup_dir))
    throw Error("Choose a folder outside the backup folder to restore into.");
}

void restore_stage_task(const fs::path& backup_dir, const std::string& new_root,
                        const fs::path& data_dir) {
  // Two at once would stage one's database with the other's marker.
  const std::unique_lock turn(restore_running, std::try_to_lock);
  if (!turn.owns_lock()) throw Error(std::string(kRestoreRunningText));
  const BackupManifest manifest = read_backup_manifest(backup_dir);
  const BackupVerifyReport report = check_backup_files(backup_dir, manifest);
  refuse_unrestorable(report);
  const ManifestEntry& database = listed_database(manifest);

  std::error_code ec;
  const bool created = !fs::exists(fs::symlink_status(new_root, ec));
  make_folder(data_dir);
  const fs::path record = new_record_path(data_dir);
  replace_file_durably(record, std::string(created ? "created" : "existing") + "\n" + new_root);
  const std::vector<fs::path> made_above = make_missing_folders(new_root);
  RestoredFiles restored(new_root);
  for (const auto& entry : manifest.files) {
    if (const auto relative = document_path(entry)) {
      copy_verified(join_storage_path(backup_dir.string(), entry.path), entry,
                    fs::path(new_root) / *relative,
                    [&](StagedCopy& copy) { restored.place(copy, entry, *relative); });
    }
  }
  restored.require_names_kept();
  flush_restored_tree(new_root, restored.relatives(), made_above);
  const fs::path marker = data_dir / kPendingRestoreMarker;
  drop_earlier_marker(marker);
  // An earlier staged database gives way: the last restore wins.
  copy_verified(backup_dir / kBackupDbFile, database, data_dir / kPendingRestoreDb,
                [&](StagedCopy& copy) { copy.place_over(data_dir / kPendingRestoreDb); });
  flush_folder_entries(data_dir);
  if (const RestoreStepHook hook = step_hook) hook("database-staged");
  // The marker, flushed with its folder, is what makes the restore whole.
  replace_file_durably(
      marker, pending_marker_text(new_root, report.database == BackupDatabase::kEncrypted));
  fs::remove(record, ec);
}

void sweep_unfinished_restore(const fs::path& data_dir) {
  bool swept = false;
  for (const auto& record_file : unfinished_records(data_dir)) {
    if (const auto record = read_text_file(record_file))
      swept = sweep_record(data_dir, *record) || swept;
    std::error_code ec;
    fs::remove(record_file, ec);
  }
  if (swept) remove_hidden_copies(data_dir, false);
}

}  // namespace kestrova::services
