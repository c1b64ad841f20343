#pragma once
// The commands of custom document types and required-document overrides.
// Database work holds the connection lock and throws DbError with the
// engine's message, or PoisonedLock; the checks of a custom type run before
// the lock and throw CommandError with the text of the first failing rule.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/queries/custom_type_queries.h"

namespace kestrova::commands {

// 2 to 32 bytes of a-z, 0-9 and "_", neither beginning nor ending with "_".
bool is_valid_doc_type_key(std::string_view key);

// Labels must be one JSON object mapping at least one locale (keys are not
// examined) to text that is not blank after trimming Unicode white space.
// Throws CommandError: "labels not valid JSON: <parser message>", "labels
// must be a JSON object" or "labels must map locales to non-empty strings".
void check_doc_type_labels(const std::string& labels);

std::vector<db::CustomDocType> list_custom_doc_types(db::DbConnection& connection);

// Checks the key ("invalid document-type key: <key>"), then the labels, and
// only then stores them; a refused call leaves the table unchanged.
void upsert_custom_doc_type(db::DbConnection& connection, const std::string& key,
                            const std::string& labels);
void delete_custom_doc_type(db::DbConnection& connection, const std::string& key);
int64_t count_docs_with_type(db::DbConnection& connection, const std::string& key);

void set_required_doc_override(db::DbConnection& connection,
                               const db::NewRequiredDocOverride& override_row);
void clear_required_doc_override(db::DbConnection& connection, const std::string& archive_id,
                                 const std::string& doc_key);
std::vector<db::RequiredDocOverride> list_required_doc_overrides(db::DbConnection& connection,
                                                                 const std::string& archive_id);
std::vector<db::RequiredDocOverride> list_all_required_doc_overrides(db::DbConnection& connection);

}  // namespace kestrova::commands
