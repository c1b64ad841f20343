/*
 * Reads the archive payloads out of command JSON and runs each archive command as one query under
 * the connection lock. The payload types only add a from_json reader to the database's own record
 * types, so a decoded payload is handed straight to insert_archive or update_archive.
 */
#include "commands/archive_commands.h"

#include <map>
#include <optional>

namespace kestrova::commands {
namespace {

using TextMap = std::map<std::string, std::string>;

// Reads an optional object of text values: absent or null gives none, any other non-object fails
// as a map type error, and any value that is not a string fails too. An empty object gives an
// empty map, which is not the same as none.
std::optional<TextMap> optional_text_map(const FieldReader& r, std::string_view key) {
  const auto value = r.optional<Json>(key);
  if (!value) return std::nullopt;
  if (!value->is_object()) wrong_type(*value, "a map");
  TextMap map;
  for (const auto& [name, item] : value->items())
    map.emplace(name, Decode<std::string>::from(item));
  return map;
}

}  // namespace

CreateArchivePayload CreateArchivePayload::from_json(const FieldReader& r) {
  CreateArchivePayload p;
  // name and type are required and are read first, so a payload missing both reports name.
  p.name = r.required<std::string>("name");
  p.type = r.required<std::string>("type");
  p.avatar = r.optional<std::string>("avatar");
  p.fields = optional_text_map(r, "fields");
  p.tags = r.optional<std::vector<std::string>>("tags");
  p.template_id = r.optional<std::string>("templateId");
  return p;
}

// Every member is optional here, and null reads the same as absent, so a null member cannot be
// told apart from one that was left out.
UpdateArchivePayload UpdateArchivePayload::from_json(const FieldReader& r) {
  UpdateArchivePayload p;
  p.name = r.optional<std::string>("name");
  p.avatar = r.optional<std::string>("avatar");
  p.fields = optional_text_map(r, "fields");
  p.tags = r.optional<std::vector<std::string>>("tags");
  return p;
}

db::Archive create_archive(db::DbConnection& connection, const CreateArchivePayload& payload) {
  return connection.with([&](db::Db& db) { return db::insert_archive(db, payload); });
}

db::Archive get_archive(db::DbConnection& connection, const std::string& id) {
  return connection.with([&](db::Db& db) { return db::archive_by_id(db, id); });
}

std::vector<db::Archive> list_archives(db::DbConnection& connection) {
  return connection.with([](db::Db& db) { return db::list_live_archives(db); });
}

std::vector<db::ArchiveSummary> list_archive_summaries(db::DbConnection& connection, int64_t limit,
                                                       int64_t offset) {
  return connection.with([&](db::Db& db) { return db::list_archive_summaries(db, limit, offset); });
}

void set_archive_pinned(db::DbConnection& connection, const std::string& id, bool pinned) {
  connection.with([&](db::Db& db) { db::set_archive_pinned(db, id, pinned); });
}

db::Archive update_archive(db::DbConnection& connection, const std::string& id,
                           const UpdateArchivePayload& payload) {
  return connection.with([&](db::Db& db) { return db::update_archive(db, id, payload); });
}

}  // namespace kestrova::commands
