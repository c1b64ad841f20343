#include "db/queries/document_import.h"

#include <filesystem>
#include <string_view>

#include "db/queries/import_queries.h"
#include "db/queries/import_staging.h"
#include "db/queries/storage_root_presence.h"
#include "db/queries/stored_file_mend.h"
#include "utils/file_types.h"
#include "utils/hashed_copy.h"
#include "utils/paths.h"
#include "utils/storage_folder.h"
#include "utils/utf8.h"

namespace kestrova::db {
namespace fs = std::filesystem;

std::string last_component(std::string_view path) {
  const auto last = last_named_component(path);
  return last ? utf8_lossy(*last) : std::string();
}

void require_one_path_component(std::string_view name) {
  if (!is_one_path_component(name)) {
    throw ImportRefused(
        "Invalid file name: a stored file name must be one path component, not empty, "
        "\".\" or \"..\", and without \"/\" or NUL");
  }
}

ImportRefused name_not_held(std::string_view filename) {
  return ImportRefused("The drive of the storage location cannot hold the file name \"" +
                       std::string(filename) + "\". Rename the file, then import it again.");
}

std::string kept_relative_path(const Db& db, const std::string& relative_path,
                               const fs::path& placed, const fs::path& kept) {
  if (kept == placed) return relative_path;
  const std::string name = placed.filename().string();
  const std::string kept_name = kept.filename().string();
  if (named_by_a_document(db, kept))
    throw ImportRefused("The drive of the storage location stores \"" + name + "\" as \"" +
                        kept_name + "\", a name another document's file has. Rename the file, " +
                        "then import it again.");
  return relative_path.substr(0, relative_path.size() - name.size()) + kept_name;
}

ArchiveInTrash::ArchiveInTrash()
    : ImportRefused("This archive is in the trash: restore it first.") {}

void require_live_archive(const Db& db, const std::string& archive_id) {
  if (!is_one_path_component(archive_id)) throw ImportRefused("Invalid archive id");
  const auto trashed = query_all(
      db, "SELECT trashed_at IS NOT NULL FROM archives WHERE id = ?1",
      [](const Statement& st) { return st.int64(0) != 0; }, archive_id);
  if (trashed.empty()) throw ImportRefused("Archive not found: " + archive_id);
  if (trashed.front()) throw ArchiveInTrash();
}

namespace {

std::string stored_file_name(const ImportRequest& request) {
  std::string name = request.filename ? *request.filename : last_component(request.source_path);
  require_one_path_component(name);
  return name;
}

// The no-replace move is the existence check itself, so an entry that
// appears after the copy began is refused, never overwritten.
fs::path place_or_refuse(ImportStaging& record, StagedCopy& staged, const fs::path& destination,
                         std::string_view filename) {
  try {
    return record.place(staged, destination);
  } catch (const DestinationExists&) {
    throw ImportRefused("Destination file already exists; refusing to overwrite: " +
                        destination.string());
  } catch (const NameRefused&) {
    throw name_not_held(filename);
  }
}

// The drive keeps the file under another name than the one its row was
// committed with: the row, and the record a power cut would be undone by,
// follow the file.
Document follow_kept_name(const Db& db, ImportStaging& record, const Document& document,
                          const std::string& kept_relative, const fs::path& placed) {
  Savepoint savepoint(db, "import_kept_name");
  execute(db, "UPDATE documents SET relative_path = ?2 WHERE id = ?1", document.id, kept_relative);
  record.note_placed_at(placed);
  Document followed = get_document_by_id(db, document.id);
  savepoint.release();
  return followed;
}

// The record of the whole copy and the document's rows, in one commit.
Document commit_rows(const Db& db, ImportStaging& record, const StagedCopy& staged,
                     const NewDocumentRow& row) {
  Savepoint savepoint(db, "import_rows");
  record.note_copy(staged);
  Document document = insert_document_with_archive(db, row);
  savepoint.release();
  return document;
}

// Removes the rows of a copy that was never named; should that fail, the
// record is left for the next start, which takes the rows back.
void take_back_unplaced(const Db& db, ImportStaging& record, const std::string& document_id) {
  try {
    remove_new_document(db, document_id);
  } catch (const DbError&) {
    record.leave_for_next_start();
  }
}

}  // namespace

Document import_file_into_archive(const Db& db, const ImportRequest& request,
                                  const std::string& storage_root, bool* mended) {
  require_present_storage_root(db, storage_root, "import");
  remove_copies_left_by_failed_imports(db);
  const std::string filename = stored_file_name(request);
  require_live_archive(db, request.archive_id);

  const auto latest = find_latest_version(db, request.archive_id, filename);
  NewDocumentRow row;
  row.archive_id = request.archive_id;
  row.filename = filename;
  if (latest) {
    row.version = int64_t{latest->version} + 1;
    row.previous_version_id = latest->id;
  }
  row.relative_path =
      free_relative_path(db, storage_root, request.archive_id, filename, row.version);
  const fs::path destination = path_in_storage_root(storage_root, row.relative_path);

  // One pass over the bytes: the hash that finds a duplicate is the hash of
  // the bytes stored, and a duplicate only ever reaches the hidden copy.
  const std::string staging_name = StagedCopy::new_staging_name();
  ImportStaging record(db, destination.parent_path() / staging_name, destination);
  StagedCopy staged(request.source_path, destination.parent_path(), staging_name, Flush::kByCaller);
  if (const auto duplicate =
          find_duplicate_in_archive(db, request.archive_id, staged.copied().sha256)) {
    const Document existing = get_document_by_id(db, *duplicate);
    if (!stored_file_is_damaged(existing, storage_root))
      throw ImportRefused("duplicate:" + *duplicate);
    mend_stored_file(existing, storage_root, request.source_path, staged,
                     destination.parent_path());
    if (mended) *mended = true;
    return existing;
  }
  row.size_bytes = staged.copied().size_bytes;
  row.file_hash = staged.copied().sha256;
  row.file_type = file_type_for_extension(filename);
  row.mime_type = mime_type_for_extension(filename);
  row.file_date = request.file_date;

  // The record of the whole copy and the rows are flushed before the copy is
  // named, so a name on the disk always has its record: a start after a kill
  // or a power cut takes back rows whose file is not there whole. The copy's
  // bytes and its name are flushed after, and the import answers only then.
  Document document = commit_rows(db, record, staged, row);
  fs::path kept;
  try {
    kept = place_or_refuse(record, staged, destination, filename);
  } catch (...) {
    take_back_unplaced(db, record, document.id);
    throw;
  }
  try {
    if (kept != destination) {
      document = follow_kept_name(
          db, record, document, kept_relative_path(db, row.relative_path, destination, kept), kept);
    }
    staged.flush_copy();
    staged.flush_entries(kept);
  } catch (const Error&) {
    try {
      remove_new_document(db, document.id);
    } catch (const DbError&) {
      record.keep_placed();  // a row that stays keeps its file
    }
    throw;
  }
  record.keep_placed();
  record.finish_after_flush();
  return document;
}

}  // namespace kestrova::db
