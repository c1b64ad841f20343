#include "commands/document_import_commands.h"

namespace kestrova::commands {

UploadDocumentPayload UploadDocumentPayload::from_json(const FieldReader& r) {
  UploadDocumentPayload p;
  p.archive_id = r.required<std::string>("archiveId");
  p.source_path = r.required<std::string>("sourcePath");
  p.filename = r.optional<std::string>("filename");
  p.file_date = r.optional<std::string>("fileDate");
  return p;
}

db::Document import_file_locked(db::DbConnection& connection, const db::ImportRequest& request,
                                const std::string& storage_root) {
  return connection.with(
      [&](db::Db& db) { return db::import_file_into_archive(db, request, storage_root); });
}

}  // namespace kestrova::commands
