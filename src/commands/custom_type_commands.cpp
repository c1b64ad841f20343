/*
 * Checks a custom document-type key and its labels JSON, then stores them. The other commands, for
 * custom types and required-document overrides, each run one query inside connection.with. Only
 * the upsert checks anything: the key first, then the labels, and the lock is taken only after
 * both pass.
 */
#include "commands/custom_type_commands.h"

#include <algorithm>

#include "utils/errors.h"
#include "utils/json_columns.h"
#include "utils/outside_json.h"
#include "utils/utf8.h"

namespace kestrova::commands {
namespace {

// The bounds count bytes, since they are compared with string_view::size(); "ab" is the shortest
// key that passes.
constexpr size_t kMinKeyBytes = 2;
constexpr size_t kMaxKeyBytes = 32;

// ASCII only, so an upper-case letter fails: "Tax" is refused while "tax" passes.
bool is_key_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }

bool maps_locales_to_text(const Json& labels) {
  // std::all_of answers true on an empty range, so without this check "{}" would count as valid
  // labels.
  if (labels.empty()) return false;
  return std::all_of(labels.begin(), labels.end(), [](const Json& value) {
    // is_string() is tested first, and && stops there, so get_ref is reached only for string
    // values; a number such as {"en": 5} fails.
    return value.is_string() && !trim_white_space(value.get_ref<const std::string&>()).empty();
  });
}

}  // namespace

bool is_valid_doc_type_key(std::string_view key) {
  if (key.size() < kMinKeyBytes || key.size() > kMaxKeyBytes) return false;
  // This runs after the size check, so front() and back() never see an empty key; "_tax" and
  // "tax_" fail, and "tax_2024" passes.
  if (key.front() == '_' || key.back() == '_') return false;
  return std::all_of(key.begin(), key.end(), is_key_char);
}

void check_doc_type_labels(const std::string& labels) {
  Json parsed;
  try {
    parsed = read_outside_json(labels);
  } catch (const JsonReadError& e) {
    // The parser's own message is kept after the prefix, so the caller sees where the text broke.
    throw CommandError("labels not valid JSON: " + std::string(e.what()));
  }
  // Valid JSON of another shape, such as an array or a bare string, stops here before the values
  // are looked at.
  if (!parsed.is_object()) throw CommandError("labels must be a JSON object");
  if (!maps_locales_to_text(parsed))
    throw CommandError("labels must map locales to non-empty strings");
}

std::vector<db::CustomDocType> list_custom_doc_types(db::DbConnection& connection) {
  return connection.with([](db::Db& db) { return db::list_custom_doc_types(db); });
}

void upsert_custom_doc_type(db::DbConnection& connection, const std::string& key,
                            const std::string& labels) {
  // The key is checked first, so a call with both a bad key and bad labels reports the key.
  if (!is_valid_doc_type_key(key)) throw CommandError("invalid document-type key: " + key);
  check_doc_type_labels(labels);
  connection.with([&](db::Db& db) { db::upsert_custom_doc_type(db, key, labels); });
}

void delete_custom_doc_type(db::DbConnection& connection, const std::string& key) {
  // Unlike the upsert, the key is not checked here, so any stored key can be deleted.
  connection.with([&](db::Db& db) { db::delete_custom_doc_type(db, key); });
}

int64_t count_docs_with_type(db::DbConnection& connection, const std::string& key) {
  return connection.with([&](db::Db& db) { return db::count_docs_with_type(db, key); });
}

void set_required_doc_override(db::DbConnection& connection,
                               const db::NewRequiredDocOverride& override_row) {
  connection.with([&](db::Db& db) { db::set_required_doc_override(db, override_row); });
}

void clear_required_doc_override(db::DbConnection& connection, const std::string& archive_id,
                                 const std::string& doc_key) {
  connection.with([&](db::Db& db) { db::clear_required_doc_override(db, archive_id, doc_key); });
}

std::vector<db::RequiredDocOverride> list_required_doc_overrides(db::DbConnection& connection,
                                                                 const std::string& archive_id) {
  return connection.with(
      [&](db::Db& db) { return db::list_required_doc_overrides(db, archive_id); });
}

std::vector<db::RequiredDocOverride> list_all_required_doc_overrides(db::DbConnection& connection) {
  return connection.with([](db::Db& db) { return db::list_all_required_doc_overrides(db); });
}

}  // namespace kestrova::commands
