#pragma once
// The record an import keeps of the files it is bringing under the storage
// root, written before the first byte is, so that the start after a kill can
// remove what that import left and nothing else.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "db/sqlite.h"
#include "utils/hashed_copy.h"

namespace kestrova::db {

// One import in progress. The record is forgotten when the import ends either
// way; only a kill leaves it for `recover_interrupted_imports`.
class ImportStaging {
 public:
  // Records the hidden copy to be made and the entries it may be placed at.
  // Throws DbError before anything is written. The record is not flushed: a
  // kill finds it all the same, and the flushed commit that notes the copy
  // carries it to the disk before any name is placed.
  ImportStaging(const Db& db, const std::filesystem::path& staging,
                const std::filesystem::path& destination,
                const std::optional<std::filesystem::path>& other_destination = std::nullopt);
  // Removes the guarded copy, then forgets the record unless `finish` did
  // (see `guard_placed`); errors are ignored.
  ~ImportStaging();
  ImportStaging(const ImportStaging&) = delete;
  ImportStaging& operator=(const ImportStaging&) = delete;

  // Records which file the whole copy is, so that it can be told apart from
  // any other file once placed. Throws DbError.
  void note_copy(const StagedCopy& staged);
  // The copy placed at `placed` (or left there by a placing that failed) is
  // removed unless `keep_placed` is called. Should that removal fail too (a drive
  // cut off answers EIO to everything), the record keeps the path, the
  // import's own word that the file there is its copy, for
  // `recover_interrupted_imports` at the next import or start.
  void guard_placed(const std::filesystem::path& placed) { placed_ = placed; }
  // Places the copy at `destination` (see `StagedCopy::place_at`) and guards
  // the path it kept, or the one a failed placing left. Throws as `place_at`.
  std::filesystem::path place(StagedCopy& staged, const std::filesystem::path& destination);
  // The placed copy stays whatever becomes of the record: a committed row names it.
  void keep_placed() { placed_.reset(); }
  // Records that the copy was placed at `placed` instead of the destination
  // recorded: the drive changed the name. Throws DbError.
  void note_placed_at(const std::filesystem::path& placed);
  // Forgets the record; called inside the savepoint that writes the document's
  // rows, so that the rows and the forgetting commit together. Throws DbError.
  void finish();
  // Forgets the record of an import whose rows are committed and whose placed
  // file's name has been flushed since. The forgetting itself is not flushed: should a
  // power cut undo it, the next start finds the file whole and only forgets
  // the record again, which is also what becomes of a record this call
  // cannot forget. Never throws.
  void finish_after_flush();
  // Leaves the record for `recover_interrupted_imports`, for rows that could
  // not be taken back now. Never throws.
  void leave_for_next_start() { finished_ = true; }

 private:
  const Db& db_;
  std::string id_;
  std::optional<std::filesystem::path> placed_;
  bool finished_ = false;
};

// A hidden copy of `source` in `folder` for an import that places it at
// `destination` (or `other_destination`), recorded before its first byte and
// noted once whole. Throws DbError or IoError, leaving no file and no record.
struct StagedImport {
  StagedImport(const Db& db, const std::filesystem::path& source,
               const std::filesystem::path& folder, const std::filesystem::path& destination,
               const std::optional<std::filesystem::path>& other_destination = std::nullopt);

  std::string staging_name;  // first: the members below are made with it
  ImportStaging record;
  StagedCopy copy;
};

// The record a filing keeps of the stored file it moves into an archive,
// written before the move and forgotten when the filing has ended either way,
// so that the start after a kill can leave the file under the one name that
// the document's row holds.
class FilingMove {
 public:
  // Records the move of the regular file `source` to `destination` for the
  // document. Throws IoError when `source` is not a regular file, or DbError.
  FilingMove(const Db& db, const std::string& document_id, const std::filesystem::path& source,
             const std::filesystem::path& destination);
  ~FilingMove();  // forgets the record; errors are ignored
  FilingMove(const FilingMove&) = delete;
  FilingMove& operator=(const FilingMove&) = delete;

 private:
  const Db& db_;
  std::string id_;
};

// For each filing a kill cut short, by what the document's row names (the
// source until the filing's rows committed, the destination after): puts the
// moved file back under that name, or removes the other name when both hold
// the document's bytes (its size and hash; the recorded inode number is not
// asked, as a FUSE drive gives it to any file at the path); a name that a
// document names, or that holds other bytes, is left alone. Then forgets the
// record.
// Answers the number of names put back or removed. What fails is tried again
// at the next start.
size_t recover_interrupted_filings(const Db& db);

// For each import a kill cut short, or that failed and could not take its
// copy back: removes its hidden copy, and its placed file when that is
// provably the copy it made (the same file, or the path the import itself
// left it at, with its size and hash) and no document names it, then forgets
// the record. An import whose rows were
// committed before its file was named, and whose destination does not hold
// the copy's bytes, loses its document row, and the file at the destination
// only when it is the copy itself (the same inode) holding no more than a
// power cut leaves of it (nothing, or zeros). Answers the number of files
// removed. Failures to remove are left for the next start.
size_t recover_interrupted_imports(const Db& db);

// The same for the imports of this run that failed and could not take their
// copy back (a drive cut off): run before an import, so that the file left
// under a final name never pushes the next copy of it to another name.
size_t remove_copies_left_by_failed_imports(const Db& db);

}  // namespace kestrova::db
