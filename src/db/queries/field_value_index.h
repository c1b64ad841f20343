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

// Run at each start. A file that lacks any part of the index gets it whole,
// filled from every document, as one change; in a file that has it, the rows
// of the documents whose fields an older program wrote since are renewed.
void bring_field_value_index_up_to_date(const Db& db);

// Replaces the document's rows with those of its stored fields. Fields that
// are not a JSON object give none. Every writer of a document's fields calls
// it after writing them. Throws DbError.
void index_field_values(const Db& db, const std::string& document_id);

// Lowers the ASCII capitals that lists of additional fields kept in their
// key, as every writer lowers them now: a window under a Turkish locale left
// the "I" of "INSTITUTION" as it was. Reads only those lists' index entries.
void lower_additional_lists(const Db& db);

}  // namespace kestrova::db
