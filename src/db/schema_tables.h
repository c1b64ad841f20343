#pragma once
// The current shape of the library database, as SQL text.
#include <string>

namespace kestrova::db {

// Every table, index, full-text table and trigger in its current shape, each
// created only when missing, as one batch. The two partial trash indexes are
// left out: an older file lacks their column until the upgrade adds it.
const std::string& base_schema_sql();

// Creates the documents' full-text table; without `only_if_missing` it fails
// when the table exists.
std::string create_documents_fts_sql(bool only_if_missing);

}  // namespace kestrova::db
