#pragma once
// The inbox: files taken in before they belong to an archive, listed, counted
// and filed. Each command holds the connection lock for its whole body, file
// work included, and throws what its query throws (see `db::ingest_into_inbox`
// and `db::file_inbox_document`) or PoisonedLock.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/document_import_commands.h"
#include "db/connection.h"
#include "db/queries/document_records.h"

namespace kestrova::commands {

ImportAnswer ingest_inbox_file(db::DbConnection& connection, const std::string& source_path,
                               const std::string& storage_root);

// A negative limit means all.
std::vector<db::Document> list_inbox_documents(db::DbConnection& connection, int64_t limit,
                                               int64_t offset);
int64_t count_inbox_documents(db::DbConnection& connection);

db::Document assign_inbox_document(db::DbConnection& connection, const std::string& document_id,
                                   const std::string& archive_id, const std::string& storage_root);

}  // namespace kestrova::commands
