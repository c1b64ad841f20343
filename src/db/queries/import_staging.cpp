#include "db/queries/import_staging.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "db/queries/import_queries.h"
#include "utils/file_hash.h"
#include "utils/time.h"
#include "utils/uuid.h"

namespace kestrova::db {

namespace fs = std::filesystem;

namespace {

struct StagingRecord {
  std::string id;
  fs::path staging;
  std::vector<fs::path> destinations;
  std::optional<FileIdentity> identity;
  std::optional<int64_t> size_bytes;
  std::optional<std::string> file_hash;
};

StagingRecord read_record(const Statement& st) {
  StagingRecord record;
  record.id = st.text(0);
  record.staging = st.text(1);
  record.destinations.emplace_back(st.text(2));
  if (const auto other = st.optional_text(3)) record.destinations.emplace_back(*other);
  const auto device = st.optional_int64(4);
  const auto inode = st.optional_int64(5);
  if (device && inode)
    record.identity = FileIdentity{static_cast<uint64_t>(*device), static_cast<uint64_t>(*inode)};
  record.size_bytes = st.optional_int64(6);
  record.file_hash = st.optional_text(7);
  return record;
}

// A document whose stored path ends the file's path might name it, whatever
// the storage root was; the test errs towards keeping the file.
bool named_by_a_document(const Db& db, const fs::path& file) {
  return query_one(
      db,
      "SELECT EXISTS (SELECT 1 FROM documents "
      "WHERE substr(?1, -length(relative_path) - 1) = '/' || relative_path)",
      [](const Statement& st) { return st.int64(0) != 0; }, file.string());
}

// Whether the regular file at `path` holds the bytes the import wrote.
bool holds_the_copied_bytes(const StagingRecord& record, const fs::path& path) {
  if (!regular_file_identity(path)) return false;
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || static_cast<int64_t>(size) != *record.size_bytes) return false;
  try {
    return hash_file_sha256(path) == *record.file_hash;
  } catch (const IoError&) {
    return false;
  }
}

// The placed copy is the import's own only when it is the very file the
// import made and still holds what the import wrote.
bool is_the_placed_copy(const Db& db, const StagingRecord& record, const fs::path& path) {
  if (!record.identity || !record.size_bytes || !record.file_hash) return false;
  if (regular_file_identity(path) != record.identity) return false;
  return holds_the_copied_bytes(record, path) && !named_by_a_document(db, path);
}

// The document this import committed, when a power cut undid the placing of
// its file: it names the destination with the import's hash, which the
// destination does not hold. A document of other bytes is never this one.
std::optional<std::string> document_whose_flush_was_cut(const Db& db, const StagingRecord& record,
                                                        const fs::path& path) {
  if (!record.size_bytes || !record.file_hash || holds_the_copied_bytes(record, path))
    return std::nullopt;
  const auto ids = query_all(
      db,
      "SELECT id FROM documents WHERE file_hash = ?2 "
      "AND substr(?1, -length(relative_path) - 1) = '/' || relative_path",
      [](const Statement& st) { return st.text(0); }, path.string(), *record.file_hash);
  if (ids.empty()) return std::nullopt;
  return ids.front();
}

// In write-ahead-log mode, commits made while it lives are written to the log
// but not flushed (a later flushed commit or checkpoint carries them); the
// connection's setting before comes back after.
class UnflushedCommits {
 public:
  explicit UnflushedCommits(const Db& db)
      : db_(db),
        before_(
            query_one(db, "PRAGMA synchronous", [](const Statement& st) { return st.int64(0); })) {
    execute(db_, "PRAGMA synchronous = NORMAL");
  }
  ~UnflushedCommits() {
    static constexpr std::string_view kSettings[] = {
        "PRAGMA synchronous = OFF", "PRAGMA synchronous = NORMAL", "PRAGMA synchronous = FULL",
        "PRAGMA synchronous = EXTRA"};
    try {
      execute(db_, kSettings[std::clamp<int64_t>(before_, 0, 3)]);
    } catch (const DbError&) {
      // Commits stay in order, so at worst a power cut loses the newest of them.
    }
  }
  UnflushedCommits(const UnflushedCommits&) = delete;
  UnflushedCommits& operator=(const UnflushedCommits&) = delete;

 private:
  const Db& db_;
  int64_t before_;
};

struct Undone {
  size_t removed = 0;
  bool whole = true;  // nothing of the import's own is left
};

Undone undo(const Db& db, const StagingRecord& record) {
  Undone undone;
  const auto remove = [&](const fs::path& path) {
    if (::unlink(path.c_str()) == 0)
      ++undone.removed;
    else
      undone.whole = false;
  };
  if (regular_file_identity(record.staging)) remove(record.staging);
  for (const auto& destination : record.destinations) {
    if (is_the_placed_copy(db, record, destination)) {
      remove(destination);
    } else if (const auto cut = document_whose_flush_was_cut(db, record, destination)) {
      remove_new_document(db, *cut);
      if (regular_file_identity(destination)) remove(destination);
    }
  }
  return undone;
}

}  // namespace

ImportStaging::ImportStaging(const Db& db, const fs::path& staging, const fs::path& destination,
                             const std::optional<fs::path>& other_destination)
    : db_(db), id_(new_uuid_v4()) {
  std::optional<std::string> other;
  if (other_destination) other = other_destination->string();
  execute(db_,
          "INSERT INTO import_staging (id, staging_path, destination_path, "
          "other_destination_path, started_at) VALUES (?1, ?2, ?3, ?4, ?5)",
          id_, staging.string(), destination.string(), other, now_rfc3339());
}

ImportStaging::~ImportStaging() {
  if (finished_) return;
  try {
    execute(db_, "DELETE FROM import_staging WHERE id = ?1", id_);
  } catch (const DbError&) {
    // The next start forgets it, after finding the files gone.
  }
}

void ImportStaging::note_copy(const StagedCopy& staged) {
  execute(db_,
          "UPDATE import_staging SET device = ?2, inode = ?3, size_bytes = ?4, file_hash = ?5 "
          "WHERE id = ?1",
          id_, static_cast<int64_t>(staged.identity().device),
          static_cast<int64_t>(staged.identity().inode), staged.copied().size_bytes,
          staged.copied().sha256);
}

void ImportStaging::finish() {
  execute(db_, "DELETE FROM import_staging WHERE id = ?1", id_);
  finished_ = true;
}

void ImportStaging::finish_after_flush() {
  try {
    const UnflushedCommits unflushed(db_);
    finish();
  } catch (const DbError&) {
    // The record stays for the next start, which finds the file whole.
  }
}

size_t recover_interrupted_imports(const Db& db) {
  const auto records =
      query_all(db,
                "SELECT id, staging_path, destination_path, other_destination_path, device, inode, "
                "size_bytes, file_hash FROM import_staging",
                read_record);
  size_t removed = 0;
  for (const auto& record : records) {
    const Undone undone = undo(db, record);
    removed += undone.removed;
    if (undone.whole) execute(db, "DELETE FROM import_staging WHERE id = ?1", record.id);
  }
  return removed;
}

}  // namespace kestrova::db
