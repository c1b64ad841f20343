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
  // Throws DbError before anything is written.
  ImportStaging(const Db& db, const std::filesystem::path& staging,
                const std::filesystem::path& destination,
                const std::optional<std::filesystem::path>& other_destination = std::nullopt);
  ~ImportStaging();  // forgets the record unless `finish` did; errors are ignored
  ImportStaging(const ImportStaging&) = delete;
  ImportStaging& operator=(const ImportStaging&) = delete;

  // Records which file the whole copy is, so that it can be told apart from
  // any other file once placed. Throws DbError.
  void note_copy(const StagedCopy& staged);
  // Forgets the record; called inside the savepoint that writes the document's
  // rows, so that the rows and the forgetting commit together. Throws DbError.
  void finish();
  // Forgets the record of an import whose rows are committed and whose placed
  // file's name has been flushed since. The forgetting itself is not flushed: should a
  // power cut undo it, the next start finds the file whole and only forgets
  // the record again, which is also what becomes of a record this call
  // cannot forget. Never throws.
  void finish_after_flush();

 private:
  const Db& db_;
  std::string id_;
  bool finished_ = false;
};

// For each import a kill cut short: removes its hidden copy, and its placed
// file when that is provably the copy it made (the same file, size and hash)
// and no document names it, then forgets the record. An import whose rows were
// committed while its file's name was still being flushed, and whose
// destination a power cut left without the copy's bytes, loses its document
// row and whatever lies at the destination. Answers the number of files
// removed. Failures to remove are left for the next start.
size_t recover_interrupted_imports(const Db& db);

}  // namespace kestrova::db
