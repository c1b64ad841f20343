#include "db/queries/import_staging.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "db/queries/import_queries.h"
#include "utils/fd.h"
#include "utils/file_hash.h"
#include "utils/file_move.h"
#include "utils/naming_calls.h"
#include "utils/regular_file.h"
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
  std::optional<fs::path> left;  // where the import itself left its copy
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
  if (const auto left = st.optional_text(8)) record.left = *left;
  return record;
}

// Whether the regular file at `path` holds the bytes the import wrote.
bool holds_the_copied_bytes(const StagingRecord& record, const fs::path& path) {
  return regular_file_identity(path) &&
         file_holds_bytes(path, *record.size_bytes, *record.file_hash);
}

// Whether the file at `path` is what a power cut can leave of the import's
// copy placed before its bytes reached the disk: no longer than the copy, and
// nothing but blocks never written (an empty file, or zeros). Its inode number
// alone cannot tell: a FUSE drive gives any file at the path the recorded one.
bool holds_only_unwritten_blocks(const StagingRecord& record, const fs::path& path) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || !record.size_bytes || static_cast<int64_t>(size) > *record.size_bytes) return false;
  try {
    const UniqueFd file(open_regular_file(path));
    std::array<char, 65'536> buffer;
    while (const std::size_t n = read_some(file.get(), buffer.data(), buffer.size())) {
      if (std::any_of(buffer.begin(), buffer.begin() + n, [](char c) { return c != 0; }))
        return false;
    }
    return true;
  } catch (const IoError&) {
    return false;
  }
}

// The placed copy is the import's own only when it is the very file the
// import made (or the import said it left it there: a drive may give inode
// numbers per path) and still holds what the import wrote.
bool is_the_placed_copy(const Db& db, const StagingRecord& record, const fs::path& path) {
  if (!record.size_bytes || !record.file_hash) return false;
  if (record.left != path && (!record.identity || regular_file_identity(path) != record.identity))
    return false;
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
// connection's setting before comes back after. Inside a transaction, whose
// commit is the caller's, the setting cannot change and stays as it is.
class UnflushedCommits {
 public:
  explicit UnflushedCommits(const Db& db) : db_(db) {
    if (sqlite3_get_autocommit(db_.handle()) == 0) return;
    before_ = query_one(db, "PRAGMA synchronous", [](const Statement& st) { return st.int64(0); });
    execute(db_, "PRAGMA synchronous = NORMAL");
  }
  ~UnflushedCommits() {
    static constexpr std::string_view kSettings[] = {
        "PRAGMA synchronous = OFF", "PRAGMA synchronous = NORMAL", "PRAGMA synchronous = FULL",
        "PRAGMA synchronous = EXTRA"};
    if (!before_) return;
    try {
      execute(db_, kSettings[std::clamp<int64_t>(*before_, 0, 3)]);
    } catch (const DbError&) {
      // Commits stay in order, so at worst a power cut loses the newest of them.
    }
  }
  UnflushedCommits(const UnflushedCommits&) = delete;
  UnflushedCommits& operator=(const UnflushedCommits&) = delete;

 private:
  const Db& db_;
  std::optional<int64_t> before_;
};

struct Undone {
  size_t removed = 0;
  bool whole = true;  // nothing of the import's own is left
};

Undone undo(const Db& db, const StagingRecord& record) {
  Undone undone;
  const auto remove = [&](const fs::path& path) {
    if (naming_calls().unlink(path.c_str()) == 0)
      ++undone.removed;
    else
      undone.whole = false;
  };
  if (regular_file_identity(record.staging)) remove(record.staging);
  std::vector<fs::path> destinations = record.destinations;
  if (record.left &&
      std::find(destinations.begin(), destinations.end(), *record.left) == destinations.end())
    destinations.push_back(*record.left);
  for (const auto& destination : destinations) {
    if (is_the_placed_copy(db, record, destination)) {
      remove(destination);
    } else if (const auto cut = document_whose_flush_was_cut(db, record, destination)) {
      remove_new_document(db, *cut);
      // Never placed, the destination is another's file; placed, the copy
      // keeps its identity, and holds at most what a power cut leaves.
      if (regular_file_identity(destination) == record.identity &&
          holds_only_unwritten_blocks(record, destination))
        remove(destination);
    }
  }
  return undone;
}

struct FilingRecord {
  std::string id;
  std::string document_id;
  fs::path source;
  fs::path destination;
};

FilingRecord read_filing_record(const Statement& st) {
  return {st.text(0), st.text(1), st.text(2), st.text(3)};
}

struct StoredDocument {
  std::string relative_path;
  int64_t size_bytes = 0;
  std::string file_hash;
};

// Leaves the moved file under `kept` alone, the name the row holds: moved
// back there when only `other` has it; `other` removed when `kept` holds the
// file too (a second name of it, or a whole copy). A name is taken for the
// document's file by its bytes (the document's size and hash) and only when
// no document names it, never by its inode number: a FUSE drive without
// numbers of its own gives any file at the recorded path the recorded one.
// False when a step failed.
bool settle_filing(const Db& db, const StoredDocument& document, const fs::path& kept,
                   const fs::path& other, size_t& changed) {
  const auto holds_the_document = [&](const fs::path& path) {
    return regular_file_identity(path) &&
           file_holds_bytes(path, document.size_bytes, document.file_hash);
  };
  if (!holds_the_document(other) || named_by_a_document(db, other)) return true;
  bool done = true;
  if (!regular_file_identity(kept))
    done = rename_without_replacing(other, kept);
  else if (holds_the_document(kept))
    done = naming_calls().unlink(other.c_str()) == 0;
  else
    return true;
  if (done) ++changed;
  return done;
}

}  // namespace

ImportStaging::ImportStaging(const Db& db, const fs::path& staging, const fs::path& destination,
                             const std::optional<fs::path>& other_destination)
    : db_(db), id_(new_uuid_v4()) {
  const UnflushedCommits unflushed(db_);
  std::optional<std::string> other;
  if (other_destination) other = other_destination->string();
  execute(db_,
          "INSERT INTO import_staging (id, staging_path, destination_path, "
          "other_destination_path, started_at) VALUES (?1, ?2, ?3, ?4, ?5)",
          id_, staging.string(), destination.string(), other, now_rfc3339());
}

ImportStaging::~ImportStaging() {
  try {
    if (placed_ && naming_calls().unlink(placed_->c_str()) != 0 && errno != ENOENT) {
      // A record already forgotten is gone, and so is this update.
      execute(db_, "UPDATE import_staging SET left_path = ?2 WHERE id = ?1", id_,
              placed_->string());
      return;
    }
    if (!finished_) execute(db_, "DELETE FROM import_staging WHERE id = ?1", id_);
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

fs::path ImportStaging::place(StagedCopy& staged, const fs::path& destination) {
  try {
    const fs::path kept = staged.place_at(destination);
    guard_placed(kept);
    return kept;
  } catch (const IoError&) {
    if (const auto left = staged.left_behind()) guard_placed(*left);
    throw;
  }
}

void ImportStaging::note_placed_at(const fs::path& placed) {
  execute(db_, "UPDATE import_staging SET destination_path = ?2 WHERE id = ?1", id_,
          placed.string());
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

StagedImport::StagedImport(const Db& db, const fs::path& source, const fs::path& folder,
                           const fs::path& destination,
                           const std::optional<fs::path>& other_destination)
    : staging_name(StagedCopy::new_staging_name()),
      record(db, folder / staging_name, destination, other_destination),
      copy(source, folder, staging_name) {
  record.note_copy(copy);
}

FilingMove::FilingMove(const Db& db, const std::string& document_id, const fs::path& source,
                       const fs::path& destination)
    : db_(db), id_(new_uuid_v4()) {
  const auto identity = regular_file_identity(source);
  if (!identity) throw IoError(std::make_error_code(std::errc::no_such_file_or_directory));
  execute(db_,
          "INSERT INTO filing_moves (id, document_id, source_path, destination_path, device, "
          "inode, started_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
          id_, document_id, source.string(), destination.string(),
          static_cast<int64_t>(identity->device), static_cast<int64_t>(identity->inode),
          now_rfc3339());
}

FilingMove::~FilingMove() {
  try {
    execute(db_, "DELETE FROM filing_moves WHERE id = ?1", id_);
  } catch (const DbError&) {
    // The next start settles the file again, finding it where the row says.
  }
}

size_t recover_interrupted_filings(const Db& db) {
  const auto records = query_all(db,
                                 "SELECT id, document_id, source_path, destination_path "
                                 "FROM filing_moves",
                                 read_filing_record);
  size_t changed = 0;
  for (const auto& record : records) {
    bool done = true;
    try {
      const auto document = query_one(
          db, "SELECT relative_path, size_bytes, file_hash FROM documents WHERE id = ?1",
          [](const Statement& st) {
            return StoredDocument{st.text(0), st.int64(1), st.text(2)};
          },
          record.document_id);
      const bool filed = record.destination.string().ends_with("/" + document.relative_path);
      done = filed ? settle_filing(db, document, record.destination, record.source, changed)
                   : settle_filing(db, document, record.source, record.destination, changed);
    } catch (const NoRows&) {
      // The document is gone: neither name is its any more.
    }
    if (done) execute(db, "DELETE FROM filing_moves WHERE id = ?1", record.id);
  }
  return changed;
}

namespace {

size_t undo_records(const Db& db, std::string_view condition) {
  const auto records =
      query_all(db,
                "SELECT id, staging_path, destination_path, other_destination_path, device, inode, "
                "size_bytes, file_hash, left_path FROM import_staging" +
                    std::string(condition),
                read_record);
  size_t removed = 0;
  for (const auto& record : records) {
    const Undone undone = undo(db, record);
    removed += undone.removed;
    if (undone.whole) execute(db, "DELETE FROM import_staging WHERE id = ?1", record.id);
  }
  return removed;
}

}  // namespace

size_t recover_interrupted_imports(const Db& db) { return undo_records(db, ""); }

size_t remove_copies_left_by_failed_imports(const Db& db) {
  return undo_records(db, " WHERE left_path IS NOT NULL");
}

}  // namespace kestrova::db
