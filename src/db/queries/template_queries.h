#pragma once
// Archive templates that the user creates: a name, an archive type and two
// JSON values (field definitions, required documents) stored without any
// check of their shape. The built-in templates live in the page and are never
// rows. The caller holds the database lock.
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "utils/json_columns.h"

namespace kestrova::db {

struct Template {
  std::string id;
  std::string name;
  std::string type;
  Json fields;
  Json required_documents;

  // `isBuiltIn` is always written false: only user templates are stored.
  OrderedJson to_json() const;
};

struct NewTemplate {
  std::string name;
  std::string type;
  Json fields;              // null included
  Json required_documents;  // null included
};

// The stored user templates, oldest first. A JSON column whose text does not
// parse reads as []; the text "null" reads as null. Throws DbError.
std::vector<Template> list_user_templates(const Db& db);

// Stores the template with a new id, its JSON values as compact text, and
// answers it built from the inputs (the row is not read back).
Template insert_template(const Db& db, const NewTemplate& input);

// Removing an id that names no user template is not an error.
void delete_user_template(const Db& db, const std::string& id);

}  // namespace kestrova::db
