#pragma once
// The user's additions around the page's document-type vocabulary: custom
// document types with a label per locale, and per-archive overrides of a
// template's required documents. Nothing here checks keys or labels (the
// commands do) or touches documents. The caller holds the database lock.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "utils/json_columns.h"

namespace kestrova::db {

struct CustomDocType {
  std::string key;
  std::string labels;  // the stored JSON text, written out as a string
  std::string created_at;

  OrderedJson to_json() const;
};

struct RequiredDocOverride {
  std::string archive_id;
  std::string doc_key;
  std::string status;
  std::optional<std::string> reason;
  std::string created_at;

  OrderedJson to_json() const;
};

struct NewRequiredDocOverride {
  std::string archive_id;
  std::string doc_key;
  std::string status;
  std::optional<std::string> reason;
};

// Every custom type, oldest first. Throws DbError.
std::vector<CustomDocType> list_custom_doc_types(const Db& db);

// Inserts the key with `labels` stored as received; on an existing key only
// the labels change, so the first `created_at` stays.
void upsert_custom_doc_type(const Db& db, const std::string& key, const std::string& labels);

// Documents that carry the key keep it. Removing an unknown key is not an error.
void delete_custom_doc_type(const Db& db, const std::string& key);

// Non-trashed documents of this type, superseded versions included.
int64_t count_docs_with_type(const Db& db, const std::string& key);

// Inserts the override; on an existing (archive, doc key) pair replaces its
// status, reason and `created_at`, so an absent reason clears an old one.
void set_required_doc_override(const Db& db, const NewRequiredDocOverride& override_row);

// Removing a pair that has no override is not an error.
void clear_required_doc_override(const Db& db, const std::string& archive_id,
                                 const std::string& doc_key);

// The overrides of one archive, or of every archive (purged ones included),
// in no particular order. Throws DbError.
std::vector<RequiredDocOverride> list_required_doc_overrides(const Db& db,
                                                             const std::string& archive_id);
std::vector<RequiredDocOverride> list_all_required_doc_overrides(const Db& db);

}  // namespace kestrova::db
