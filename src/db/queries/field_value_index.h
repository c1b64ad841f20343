#pragma once
// The index of the documents' extracted-field values by their normal form:
// one row per text value of each list in a document's fields (names, e-mail
// addresses, id numbers...) and of each additional field, listed as
// "additional:<its key in lower case>", so that the documents holding a value are found
// without reading every document's fields. Each writer of a document's fields
// renews its rows; a purged document's rows go with it. The caller holds the
// database lock; none of these takes a lock of its own.
#include <string>

#include "db/sqlite.h"

namespace kestrova::db {

// Creates the index's table on a file that has none and fills it from every
// document, as one change. Does nothing when the table is there.
void add_field_value_index(const Db& db);

// Replaces the document's rows with those of its stored fields. Fields that
// are not a JSON object give none. Throws DbError.
void index_field_values(const Db& db, const std::string& document_id);

// Lowers the ASCII capitals that lists of additional fields kept in their
// key, as every writer lowers them now: a window under a Turkish locale left
// the "I" of "INSTITUTION" as it was. Reads only those lists' index entries.
void lower_additional_lists(const Db& db);

}  // namespace kestrova::db
