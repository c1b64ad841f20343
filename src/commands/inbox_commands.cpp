/*
 * Thin wrappers over the inbox queries. Each runs one query inside connection.with, so ingesting,
 * listing, counting and filing each hold the connection lock throughout, file copying included.
 */
#include "commands/inbox_commands.h"

#include "db/queries/inbox_filing.h"
#include "db/queries/inbox_queries.h"

namespace kestrova::commands {

ImportAnswer ingest_inbox_file(db::DbConnection& connection, const std::string& source_path,
                               const std::string& storage_root) {
  return connection.with([&](db::Db& db) {
    ImportAnswer answer;
    // Gives the same answer shape as an archive import, with the mended flag set by the query
    // through the pointer.
    answer.document = db::ingest_into_inbox(db, source_path, storage_root, &answer.mended);
    return answer;
  });
}

std::vector<db::Document> list_inbox_documents(db::DbConnection& connection, int64_t limit,
                                               int64_t offset) {
  return connection.with([&](db::Db& db) { return db::list_inbox_documents(db, limit, offset); });
}

int64_t count_inbox_documents(db::DbConnection& connection) {
  return connection.with([](db::Db& db) { return db::count_inbox_documents(db); });
}

db::Document assign_inbox_document(db::DbConnection& connection, const std::string& document_id,
                                   const std::string& archive_id, const std::string& storage_root) {
  return connection.with([&](db::Db& db) {
    // The filed document returned by the query is the command's answer.
    return db::file_inbox_document(db, document_id, archive_id, storage_root);
  });
}

}  // namespace kestrova::commands
