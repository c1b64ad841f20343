/*
 * Each trash command forwards to the query of the same name inside the connection's with(), so the
 * lock covers that query and nothing else. For archives, trashing and purging then ask the LAN
 * server state to stop serving the archive's id, and they do this after with() has returned.
 * Restoring an archive opens no link again. The purges and empty_trash pass the storage root
 * through so that the queries can remove the stored files.
 */
#include "commands/trash_commands.h"

namespace kestrova::commands {

void trash_document(db::DbConnection& connection, const std::string& id) {
  connection.with([&](db::Db& db) { db::trash_document(db, id); });
}

void restore_document(db::DbConnection& connection, const std::string& id) {
  connection.with([&](db::Db& db) { db::restore_document(db, id); });
}

void purge_document(db::DbConnection& connection, const std::string& id,
                    const std::string& storage_root) {
  // The argument order differs: the command takes the id before the root, and the query takes the
  // root before the id.
  connection.with([&](db::Db& db) { db::purge_document(db, storage_root, id); });
}

std::vector<db::TrashedDocument> list_trashed_documents(db::DbConnection& connection) {
  return connection.with([](db::Db& db) { return db::list_trashed_documents(db); });
}

std::vector<std::string> trash_archive(db::DbConnection& connection,
                                       services::LanServerState& lan_links, const std::string& id) {
  auto trashed = connection.with([&](db::Db& db) { return db::trash_archive(db, id); });
  // An upload that raced the trashing is refused by its import all the same.
  lan_links.stop_if_serving(id);
  return trashed;
}

std::vector<std::string> restore_archive(db::DbConnection& connection, const std::string& id) {
  return connection.with([&](db::Db& db) { return db::restore_archive(db, id); });
}

void purge_archive(db::DbConnection& connection, services::LanServerState& lan_links,
                   const std::string& id, const std::string& storage_root) {
  connection.with([&](db::Db& db) { db::purge_archive(db, storage_root, id); });
  // The same holds here: a purge that throws leaves the link serving.
  lan_links.stop_if_serving(id);
}

std::vector<db::TrashedArchive> list_trashed_archives(db::DbConnection& connection) {
  return connection.with([](db::Db& db) { return db::list_trashed_archives(db); });
}

db::TrashStats get_trash_stats(db::DbConnection& connection) {
  return connection.with([](db::Db& db) { return db::get_trash_stats(db); });
}

uint32_t empty_trash(db::DbConnection& connection, const std::string& storage_root) {
  return connection.with([&](db::Db& db) { return db::empty_trash(db, storage_root); });
}

}  // namespace kestrova::commands
