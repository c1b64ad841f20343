/*
 * Builds the text of meta.json from the open library. text_settings reads the settings rows into a
 * map kept in key byte order, template_count counts the templates, and backup_meta_text puts both
 * into one pretty-printed object.
 */
#include "services/backup_meta.h"

#include <map>

#include "utils/json_columns.h"
#include "utils/utf8.h"

namespace kestrova::services {

namespace {

// Sorted by the bytes of the key, the order the members are written in.
std::map<std::string, std::string> text_settings(const db::Db& db) {
  db::Statement st(db, "SELECT key, value FROM settings");
  std::map<std::string, std::string> settings;
  while (st.step()) {
    // Cells that are not text (numbers, blobs, NULL) are skipped rather than converted.
    if (st.column_type(0) != SQLITE_TEXT || st.column_type(1) != SQLITE_TEXT) continue;
    std::string key = st.text(0);
    std::string value = st.text(1);
    // nlohmann's dump throws on strings that are not valid UTF-8, so such rows are dropped here
    // instead.
    if (is_valid_utf8(key) && is_valid_utf8(value))
      settings.insert_or_assign(std::move(key), std::move(value));
  }
  return settings;
}

int64_t template_count(const db::Db& db) {
  try {
    return db::query_one(db, "SELECT COUNT(*) FROM archive_templates",
                         [](const db::Statement& st) { return st.int64(0); });
  } catch (const db::DbError&) {
    return 0;
  }
}

}  // namespace

std::string backup_meta_text(const db::Db& db) {
  std::map<std::string, std::string> settings;
  try {
    settings = text_settings(db);
  } catch (const db::DbError&) {
    return "{}";
  }
  OrderedJson meta;
  // Set explicitly so that with no settings the member is {} rather than null.
  meta["settings"] = OrderedJson::object();
  for (auto& [key, value] : settings) meta["settings"][key] = std::move(value);
  meta["templateCount"] = template_count(db);
  return meta.dump(2);
}

}  // namespace kestrova::services
