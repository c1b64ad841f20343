#include "db/queries/document_import.h"

#include <unistd.h>

#include <filesystem>
#include <string_view>

#include "db/queries/fts_queries.h"
#include "db/queries/import_queries.h"
#include "utils/file_types.h"
#include "utils/hashed_copy.h"
#include "utils/paths.h"
#include "utils/utf8.h"

namespace kestrova::db {
namespace fs = std::filesystem;
namespace {

// Removes the copied file unless the import got to the end.
class CopiedFileGuard {
 public:
  explicit CopiedFileGuard(fs::path path) : path_(std::move(path)) {}
  ~CopiedFileGuard() {
    if (!kept_) ::unlink(path_.c_str());
  }
  CopiedFileGuard(const CopiedFileGuard&) = delete;
  CopiedFileGuard& operator=(const CopiedFileGuard&) = delete;
  void keep() { kept_ = true; }

 private:
  fs::path path_;
  bool kept_ = false;
};

// The last named component of the path, skipping "." and empty ones; ""
// when that is ".." or there is none (the root).
std::string last_component(std::string_view path) {
  std::string_view last;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const auto part = path.substr(0, slash);
    if (!part.empty() && part != ".") last = part;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return last == ".." ? std::string() : utf8_lossy(last);
}

// A stored name must stay one entry of the archive's folder.
bool is_one_path_component(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string stored_file_name(const ImportRequest& request) {
  std::string name = request.filename ? *request.filename : last_component(request.source_path);
  if (!is_one_path_component(name)) {
    throw ImportRefused(
        "Invalid file name: a stored file name must be one path component, not empty, "
        "\".\" or \"..\", and without \"/\", \"\\\" or NUL");
  }
  return name;
}

void require_archive(const Db& db, const std::string& archive_id) {
  if (!is_one_path_component(archive_id)) throw ImportRefused("Invalid archive id");
  try {
    archive_by_id(db, archive_id);
  } catch (const NoRows&) {
    throw ImportRefused("Archive not found: " + archive_id);
  }
}

CopiedFile copy_into_place(const std::string& source, const fs::path& destination) {
  try {
    return copy_to_new_file(source, destination);
  } catch (const DestinationExists&) {
    throw ImportRefused("Destination file already exists; refusing to overwrite: " +
                        destination.string());
  }
}

}  // namespace

Document import_file_into_archive(const Db& db, const ImportRequest& request,
                                  const std::string& storage_root) {
  if (storage_root.empty()) throw ImportRefused("Storage root is not set; refusing to import");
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

  // Hashing while copying makes the stored hash that of the bytes stored; the
  // duplicate test therefore comes after the copy, which then goes again.
  const CopiedFile copied = copy_into_place(request.source_path, destination);
  CopiedFileGuard guard(destination);
  if (const auto duplicate = find_duplicate_in_archive(db, request.archive_id, copied.sha256)) {
    throw ImportRefused("duplicate:" + *duplicate);
  }
  row.size_bytes = copied.size_bytes;
  row.file_hash = copied.sha256;
  row.file_type = file_type_for_extension(filename);
  row.mime_type = mime_type_for_extension(filename);
  row.file_date = request.file_date;

  Savepoint savepoint(db, "import_file_into_archive");
  Document document = insert_document_with_archive(db, row);
  refresh_document_fts(db, document.id);
  savepoint.release();
  guard.keep();
  return document;
}

}  // namespace kestrova::db
