#pragma once
// Putting a file from disk into an archive, the command behind
// "upload_document" and "ingest_file".
#include <string>
#include <string_view>

#include "commands/args.h"
#include "db/connection.h"
#include "db/queries/document_import.h"

namespace kestrova::commands {

struct UploadDocumentPayload : db::ImportRequest {
  static constexpr std::string_view kRecordName = "UploadDocumentPayload";
  static UploadDocumentPayload from_json(const FieldReader& r);
};

// What an upload or an ingest answers: the document's record, then
// "mended": true when its bytes mended the damaged stored file of that
// existing document instead of adding one.
struct ImportAnswer {
  db::Document document;
  bool mended = false;

  OrderedJson to_json() const;
};

// Runs the whole import, copy included, under the connection lock, so nothing
// can file a competing document between the lookups and the inserts. Throws
// as `import_file_into_archive`, or PoisonedLock.
ImportAnswer import_file_locked(db::DbConnection& connection, const db::ImportRequest& request,
                                const std::string& storage_root);

}  // namespace kestrova::commands
