#include "db/queries/document_import.h"

#include <filesystem>
#include <string_view>

#include "db/queries/import_queries.h"
#include "db/queries/import_staging.h"
#include "utils/file_types.h"
#include "utils/hashed_copy.h"
#include "utils/paths.h"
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

void require_archive(const Db& db, const std::string& archive_id) {
  if (!is_one_path_component(archive_id)) throw ImportRefused("Invalid archive id");
  try {
    archive_by_id(db, archive_id);
  } catch (const NoRows&) {
    throw ImportRefused("Archive not found: " + archive_id);
  }
}

namespace {

std::string stored_file_name(const ImportRequest& request) {
  std::string name = request.filename ? *request.filename : last_component(request.source_path);
  require_one_path_component(name);
  return name;
}

// The no-replace move is the existence check itself, so an entry that
// appears after the copy began is refused, never overwritten.
void place_or_refuse(StagedCopy& staged, const fs::path& destination) {
  try {
    staged.place_at(destination);
  } catch (const DestinationExists&) {
    throw ImportRefused("Destination file already exists; refusing to overwrite: " +
                        destination.string());
  }
}

}  // namespace

Document import_file_into_archive(const Db& db, const ImportRequest& request,
                                  const std::string& storage_root) {
  require_storage_root(storage_root, "import");
  const std::string filename = stored_file_name(request);
  require_archive(db, request.archive_id);

  const auto latest = find_latest_version(db, request.archive_id, filename);
  NewDocumentRow row;
  row.archive_id = request.archive_id;
  row.filename = filename;
  if (latest) {
    row.version = int64_t{latest->version} + 1;
    row.previous_version_id = latest->id;
  }
  row.relative_path = build_relative_path(request.archive_id, filename, row.version);
  const fs::path destination = join_storage_path(storage_root, row.relative_path);

  // One pass over the bytes: the hash that finds a duplicate is the hash of
  // the bytes stored, and a duplicate only ever reaches the hidden copy.
  StagedImport staged(db, request.source_path, destination.parent_path(), destination);
  if (const auto duplicate =
          find_duplicate_in_archive(db, request.archive_id, staged.copy.copied().sha256)) {
    throw ImportRefused("duplicate:" + *duplicate);
  }
  place_or_refuse(staged.copy, destination);
  CopiedFileGuard guard(destination);
  row.size_bytes = staged.copy.copied().size_bytes;
  row.file_hash = staged.copy.copied().sha256;
  row.file_type = file_type_for_extension(filename);
  row.mime_type = mime_type_for_extension(filename);
  row.file_date = request.file_date;

  Savepoint rows(db, "import_file_into_archive");
  Document document = insert_document_with_archive(db, row);
  staged.record.finish();
  rows.release();
  guard.keep();
  return document;
}

}  // namespace kestrova::db
