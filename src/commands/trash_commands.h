#pragma once
// The trash commands. Each holds the connection lock for its whole body, the
// purges' file removals included, and throws what its query throws: DbError
// with the engine's message, StorageRootRefused for a purge without a usable
// storage root (before any change), PoisonedLock.
#include <cstdint>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/queries/trash_queries.h"
#include "services/lan_server_state.h"

namespace kestrova::commands {

void trash_document(db::DbConnection& connection, const std::string& id);
void restore_document(db::DbConnection& connection, const std::string& id);
void purge_document(db::DbConnection& connection, const std::string& id,
                    const std::string& storage_root);
std::vector<db::TrashedDocument> list_trashed_documents(db::DbConnection& connection);

// Answer the ids of the documents trashed, or restored, with the archive.
// Trashing closes the phone link that files into the archive, if one is open.
std::vector<std::string> trash_archive(db::DbConnection& connection,
                                       services::LanServerState& lan_links, const std::string& id);
std::vector<std::string> restore_archive(db::DbConnection& connection, const std::string& id);

// Closes the phone link that files into the archive too, if one is open.
void purge_archive(db::DbConnection& connection, services::LanServerState& lan_links,
                   const std::string& id, const std::string& storage_root);
std::vector<db::TrashedArchive> list_trashed_archives(db::DbConnection& connection);
db::TrashStats get_trash_stats(db::DbConnection& connection);

// Answers the count of successful purges.
uint32_t empty_trash(db::DbConnection& connection, const std::string& storage_root);

}  // namespace kestrova::commands
