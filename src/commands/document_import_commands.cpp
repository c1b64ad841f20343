/*
 * Turns call arguments into an import request and runs that import under the connection lock,
 * answering the stored document together with the repair flag the import reports.
 */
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

OrderedJson ImportAnswer::to_json() const {
  OrderedJson answer = document.to_json();
  answer["mended"] = mended;
  return answer;
}

ImportAnswer import_file_locked(db::DbConnection& connection, const db::ImportRequest& request,
                                const std::string& storage_root) {
  return connection.with([&](db::Db& db) {
    ImportAnswer answer;
    // `mended` starts false and stays false unless the import sets it through this pointer.
    answer.document = db::import_file_into_archive(db, request, storage_root, &answer.mended);
    return answer;
  });
}

}  // namespace kestrova::commands
