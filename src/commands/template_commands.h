#pragma once
// The commands of user templates. Each takes the connection lock for its
// whole body and throws DbError with the engine's message, or PoisonedLock.
// The built-in templates are the page's; no command answers them.
#include <string>
#include <string_view>
#include <vector>

#include "commands/args.h"
#include "db/connection.h"
#include "db/queries/template_queries.h"

namespace kestrova::commands {

// All four members are required; `fields` and `requiredDocuments` may be any
// JSON value, null included.
struct CreateTemplatePayload : db::NewTemplate {
  static constexpr std::string_view kRecordName = "CreateTemplatePayload";
  static CreateTemplatePayload from_json(const FieldReader& r);
};

std::vector<db::Template> list_templates(db::DbConnection& connection);
db::Template create_template(db::DbConnection& connection, const CreateTemplatePayload& payload);
void delete_template(db::DbConnection& connection, const std::string& id);

}  // namespace kestrova::commands
