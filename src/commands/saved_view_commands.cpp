/*
 * Decodes saved-search and saved-view payloads, which may arrive as an object or as a
 * three-element array, and runs each command as one query inside the connection's `with`.
 * record_members turns an array into an object keyed by the record's member names, after which the
 * ordinary field reader applies its own required-field checks. The list, create and delete
 * commands only forward to the queries.
 */
#include "commands/saved_view_commands.h"

namespace kestrova::commands {

Json record_members(const Json& value, std::string_view record_name,
                    const std::array<std::string_view, 3>& members) {
  // An object passes unchanged with no check of its keys; missing members fail later in from_json.
  if (value.is_object()) return value;
  if (!value.is_array()) wrong_type(value, "struct " + std::string(record_name));
  const std::string length = std::to_string(value.size());
  // The two length errors differ: a two-element array for CreateSavedViewPayload reports "expected
  // struct CreateSavedViewPayload with 3 elements", while a four-element one reports "expected
  // fewer elements in array".
  if (value.size() < members.size()) {
    throw ArgReason("invalid length " + length + ", expected struct " + std::string(record_name) +
                    " with 3 elements");
  }
  if (value.size() > members.size())
    throw ArgReason("invalid length " + length + ", expected fewer elements in array");
  Json object = Json::object();
  // Position i takes member i's name, e.g. ["n", "q", {}] becomes {"name": "n", "query": "q",
  // "filters": {}}.
  for (size_t i = 0; i < members.size(); ++i) object[std::string(members[i])] = value[i];
  return object;
}

CreateSavedSearchPayload CreateSavedSearchPayload::from_json(const FieldReader& r) {
  CreateSavedSearchPayload p;
  p.name = r.required<std::string>("name");
  p.query = r.required<std::string>("query");
  p.filters = r.required<Json>("filters");
  return p;
}

CreateSavedViewPayload CreateSavedViewPayload::from_json(const FieldReader& r) {
  CreateSavedViewPayload p;
  p.name = r.required<std::string>("name");
  p.page = r.required<std::string>("page");
  p.config = r.required<std::string>("config");
  return p;
}

std::vector<db::SavedSearch> list_saved_searches(db::DbConnection& connection) {
  return connection.with([](db::Db& db) { return db::list_saved_searches(db); });
}

db::SavedSearch create_saved_search(db::DbConnection& connection,
                                    const CreateSavedSearchPayload& payload) {
  return connection.with([&](db::Db& db) { return db::insert_saved_search(db, payload); });
}

void delete_saved_search(db::DbConnection& connection, const std::string& id) {
  connection.with([&](db::Db& db) { db::delete_saved_search(db, id); });
}

std::vector<db::SavedView> list_saved_views(db::DbConnection& connection,
                                            const std::optional<std::string>& page) {
  return connection.with([&](db::Db& db) { return db::list_saved_views(db, page); });
}

db::SavedView create_saved_view(db::DbConnection& connection,
                                const CreateSavedViewPayload& payload) {
  return connection.with([&](db::Db& db) { return db::insert_saved_view(db, payload); });
}

void delete_saved_view(db::DbConnection& connection, const std::string& id) {
  connection.with([&](db::Db& db) { db::delete_saved_view(db, id); });
}

}  // namespace kestrova::commands
