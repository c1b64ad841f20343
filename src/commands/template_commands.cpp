/*
 * Thin command wrappers: each runs one template query inside the connection's with(), which hands
 * it the locked Db and passes the query's result back.
 */
#include "commands/template_commands.h"

namespace kestrova::commands {

CreateTemplatePayload CreateTemplatePayload::from_json(const FieldReader& r) {
  CreateTemplatePayload p;
  p.name = r.required<std::string>("name");
  p.type = r.required<std::string>("type");
  p.fields = r.required<Json>("fields");
  // The JSON key is the camel-case "requiredDocuments", although the member is named
  // required_documents.
  p.required_documents = r.required<Json>("requiredDocuments");
  return p;
}

std::vector<db::Template> list_templates(db::DbConnection& connection) {
  return connection.with([](db::Db& db) { return db::list_user_templates(db); });
}

db::Template create_template(db::DbConnection& connection, const CreateTemplatePayload& payload) {
  return connection.with([&](db::Db& db) { return db::insert_template(db, payload); });
}

void delete_template(db::DbConnection& connection, const std::string& id) {
  // Returns nothing; whatever delete_user_template throws passes out unchanged.
  connection.with([&](db::Db& db) { db::delete_user_template(db, id); });
}

}  // namespace kestrova::commands
