/*
 * Names each manifest path from the library. The path loses its files-folder prefix, and the
 * document stored there gives its file name and the first archive it was added to. A path with no
 * document, or a query that throws DbError, falls back to the path's last component with no
 * archive.
 */
#include "services/stored_file_names.h"

#include <string_view>

#include "services/backup_manifest.h"

namespace kestrova::services {

namespace {

NamedStoredFile unnamed(const std::string& path) {
  // A path without '/' is its own file name; "files/a/b.pdf" gives "b.pdf".
  const auto slash = path.rfind('/');
  return {path, std::nullopt, slash == std::string::npos ? path : path.substr(slash + 1)};
}

std::string stored_path_of(const std::string& path) {
  const std::string prefix = std::string(kFilesFolder) + "/";
  // A path outside the files folder is looked up as it stands.
  return path.starts_with(prefix) ? path.substr(prefix.size()) : path;
}

NamedStoredFile named(const db::Db& conn, const std::string& path) {
  // The archive it was first filed into; a file of the Inbox has none.
  static constexpr std::string_view kSql = R"(
    SELECT d.filename,
           (SELECT a.name FROM archive_documents ad JOIN archives a ON a.id = ad.archive_id
            WHERE ad.document_id = d.id ORDER BY ad.added_at LIMIT 1)
    FROM documents d WHERE d.relative_path = ?1
    ORDER BY d.trashed_at IS NOT NULL, d.uploaded_at DESC LIMIT 1)";
  // The ORDER BY puts untrashed documents first, then the latest upload, so the one row kept is
  // the current document.
  db::Statement st(conn, kSql);
  st.bind_all(stored_path_of(path));
  // No row: no document holds this path.
  if (!st.step()) return unnamed(path);
  // Column 1 is null when the document is in no archive.
  return {path, st.optional_text(1), st.text(0)};
}

}  // namespace

OrderedJson NamedStoredFile::to_json() const {
  return {{"path", path}, {"archiveName", optional_member(archive_name)}, {"fileName", file_name}};
}

std::vector<NamedStoredFile> name_stored_files(const db::Db& conn,
                                               const std::vector<std::string>& paths) {
  std::vector<NamedStoredFile> files;
  for (const auto& path : paths) {
    try {
      files.push_back(named(conn, path));
    } catch (const db::DbError&) {
      // The backup is whole; only the friendlier name is lost.
      files.push_back(unnamed(path));
    }
  }
  return files;
}

}  // namespace kestrova::services
