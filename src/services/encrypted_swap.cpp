/*
 * Puts an encrypted copy of the library in the place of the plain library file, and on a later
 * call clears what an interrupted swap left. install_encrypted_copy flushes the copy, removes the
 * plain library's log files, renames the copy over the library through the given Rename
 * (rename_file is the throwing one), then flushes the folder. settle_encryption_files removes a
 * leftover copy with its logs, settles asides left by older versions, and deletes plain snapshots
 * once the library is encrypted.
 */
#include "services/encrypted_swap.h"

#include <fcntl.h>

#include <string>
#include <system_error>
#include <vector>

#include "db/database_file.h"
#include "services/db_snapshots.h"
#include "utils/errors.h"
#include "utils/fd.h"
#include "utils/kill_point.h"

namespace kestrova::services {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLegacyPlainAsidePrefix = "kestrova.db.pre-encryption-";
constexpr std::string_view kLegacyPlainAsideExtension = ".bak";
constexpr const char* kLogSuffixes[] = {"-wal", "-shm"};

// Uses symlink_status, so a dangling link counts as present rather than absent.
bool present(const fs::path& file) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(file, ec));
}

void remove_quietly(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

fs::path with_suffix(const fs::path& file, std::string_view suffix) {
  return fs::path(file).concat(suffix);
}

void sync_file(const fs::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  sync_to_disk(fd.get());
}

void sync_folder(const fs::path& folder) { sync_to_disk(open_folder(folder).get()); }

bool is_legacy_plain_aside(const std::string& name) {
  return name.starts_with(kLegacyPlainAsidePrefix) && name.ends_with(kLegacyPlainAsideExtension);
}

std::vector<fs::path> legacy_plain_asides(const fs::path& data_dir) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(data_dir, ec), end; !ec && it != end; it.increment(ec))
    if (is_legacy_plain_aside(it->path().filename().string())) found.push_back(it->path());
  return found;
}

// An older version renamed the plain library aside before the copy took its
// name; cut between the two renames, the library file is missing and the
// plain file is the library.
void settle_legacy_plain_aside(const fs::path& aside, const fs::path& live) {
  std::error_code ec;
  // With no library file, the aside's log files are renamed first, then the aside itself; rename
  // errors are ignored, and whatever was not moved stays where it was.
  if (!present(live)) {
    for (const char* suffix : kLogSuffixes)
      if (present(with_suffix(aside, suffix)))
        fs::rename(with_suffix(aside, suffix), with_suffix(live, suffix), ec);
    fs::rename(aside, live, ec);
    return;
  }
  // Only an encrypted library shows the swap finished, so only then are the aside and its logs
  // deleted.
  if (!db::is_db_file_encrypted(live)) return;  // not ours to judge: kept
  for (const char* suffix : kLogSuffixes) remove_quietly(with_suffix(aside, suffix));
  remove_quietly(aside);
}

void remove_plain_snapshots(const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::path> plain;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (is_snapshot_name(it->path().filename().string()) && !db::is_db_file_encrypted(it->path()))
      plain.push_back(it->path());
  for (const auto& snapshot : plain) remove_quietly(snapshot);
}

}  // namespace

EncryptedSwapFiles encrypted_swap_files(const fs::path& data_dir) {
  return {data_dir / kLibraryFile, data_dir / kEncryptedCopyFile};
}

void rename_file(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) throw IoError(ec);
}

void install_encrypted_copy(const EncryptedSwapFiles& files, const Rename& rename) {
  if (!present(files.copy)) throw CommandError("Encrypted DB copy missing: " + files.copy.string());
  sync_file(files.copy);
  kill_point("encryption:copy-synced");
  // The plain library's -wal and -shm are removed before the rename so they are not left beside
  // the encrypted file under its name.
  for (const char* suffix : kLogSuffixes) remove_quietly(with_suffix(files.live, suffix));
  kill_point("encryption:plain-log-removed");
  try {
    rename(files.copy, files.live);
  } catch (const IoError& e) {
    throw CommandError(std::string("Failed to install encrypted DB and rolled back: ") + e.what());
  }
  kill_point("encryption:copy-renamed");
  // Flushing the folder puts the rename itself on disk.
  sync_folder(files.live.parent_path());
}

void settle_encryption_files(const fs::path& data_dir) {
  const auto files = encrypted_swap_files(data_dir);
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    remove_quietly(with_suffix(files.copy, suffix));
  remove_quietly(files.copy);
  for (const auto& aside : legacy_plain_asides(data_dir))
    settle_legacy_plain_aside(aside, files.live);
  // Once the library is encrypted, snapshots still holding the plain library are deleted and
  // encrypted ones kept; while it is plain, all snapshots stay.
  if (db::is_db_file_encrypted(files.live)) remove_plain_snapshots(data_dir / kSnapshotFolder);
}

}  // namespace kestrova::services
