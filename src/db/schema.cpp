#include "db/schema.h"

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/queries/field_value_index.h"
#include "db/schema_tables.h"
#include "utils/json_columns.h"

namespace kestrova::db {

namespace {

// Upgrade steps that fail on a file that already has their result (a
// duplicate column, a column already renamed) and are therefore tried and
// forgotten on every run.
void exec_ignoring_error(Db& db, const std::string& sql) {
  try {
    db.exec(sql);
  } catch (const DbError&) {
  }
}

void add_document_and_archive_columns(Db& db) {
  exec_ignoring_error(db, "ALTER TABLE documents ADD COLUMN title TEXT");
  exec_ignoring_error(db, "ALTER TABLE documents ADD COLUMN description TEXT");
  exec_ignoring_error(db, "ALTER TABLE documents ADD COLUMN page_offsets TEXT");
  exec_ignoring_error(db, "ALTER TABLE documents ADD COLUMN trashed_at TEXT");
  exec_ignoring_error(db, "ALTER TABLE archives ADD COLUMN trashed_at TEXT");
}

// Needs the trashed_at columns, which an older file only has after the
// column additions.
void create_trash_indexes(Db& db) {
  db.exec(R"(CREATE INDEX IF NOT EXISTS idx_documents_trashed ON documents(trashed_at)
             WHERE trashed_at IS NOT NULL)");
  db.exec(R"(CREATE INDEX IF NOT EXISTS idx_archives_trashed ON archives(trashed_at)
             WHERE trashed_at IS NOT NULL)");
}

// What the archive summaries read of each document, so they never read the
// rows themselves, which carry the documents' whole text. Needs trashed_at too.
void create_summary_index(Db& db) {
  db.exec(R"(CREATE INDEX IF NOT EXISTS idx_documents_summary
             ON documents(id, trashed_at, expiry_date, document_type))");
}

// The library's newest-first order with what a report line reads, so the
// timeline's first page and the reports are read without sorting every
// document or reading their rows. Needs title and trashed_at too.
void create_latest_first_index(Db& db) {
  db.exec(R"(CREATE INDEX IF NOT EXISTS idx_documents_latest
             ON documents(COALESCE(file_date, uploaded_at) DESC, id, trashed_at, filename,
                          file_type, document_type, uploaded_at, file_date, expiry_date, title))");
}

// Every import looks up the newest version of its file name; without this
// index it read each document of the archive, so that filling an archive
// slowed with every file it held.
void create_file_name_index(Db& db) {
  db.exec("CREATE INDEX IF NOT EXISTS idx_documents_file_name ON documents(lower(filename))");
}

// A status column added here has no CHECK: only a new file checks it.
void add_reminder_columns(Db& db) {
  exec_ignoring_error(db,
                      "ALTER TABLE reminders ADD COLUMN is_suggested INTEGER NOT NULL DEFAULT 0");
  exec_ignoring_error(db,
                      "ALTER TABLE reminders ADD COLUMN is_rejected INTEGER NOT NULL DEFAULT 0");
  exec_ignoring_error(db, "ALTER TABLE reminders ADD COLUMN status TEXT NOT NULL DEFAULT 'open'");
  exec_ignoring_error(db, "ALTER TABLE reminders ADD COLUMN snoozed_until TEXT");
  exec_ignoring_error(db, "ALTER TABLE reminders ADD COLUMN dismiss_reason TEXT");
  exec_ignoring_error(db, "ALTER TABLE reminders ADD COLUMN completed_at TEXT");
}

// Older files only had the dismissed flag.
void map_dismissed_flag_to_status(Db& db) {
  exec_ignoring_error(
      db, "UPDATE reminders SET status = 'dismissed' WHERE is_dismissed = 1 AND status = 'open'");
}

// An unreadable table info counts as "no tags column": the rebuild then
// reports the real problem.
bool documents_fts_has_tags(const Db& db) {
  try {
    return query_one(db,
                     "SELECT COUNT(*) FROM pragma_table_info('documents_fts') WHERE name = 'tags'",
                     [](const Statement& st) { return st.int64(0); }) > 0;
  } catch (const DbError&) {
    return false;
  }
}

using FtsRow = std::array<std::string, 7>;

std::vector<FtsRow> read_fts_rows_without_tags(const Db& db) {
  return query_all(db, R"(SELECT document_id, filename, ocr_text, summary, extracted_names,
                                 extracted_emails, document_type
                          FROM documents_fts)",
                   [](const Statement& st) {
                     FtsRow row;
                     for (int i = 0; i < 7; ++i) row[i] = st.text(i);
                     return row;
                   });
}

// The string members of a JSON array joined by single spaces; anything that
// is not such an array gives no tags.
std::string tags_text(const std::string& auto_tags) {
  const auto parsed = json_value_or(auto_tags, nullptr);
  if (!parsed.is_array()) return {};
  std::string text;
  for (const auto& tag : parsed) {
    if (!tag.is_string()) continue;
    if (!text.empty()) text += ' ';
    text += tag.get_ref<const std::string&>();
  }
  return text;
}

std::string document_tags_text(Statement& auto_tags_of, const std::string& document_id) {
  try {
    auto_tags_of.reset();
    auto_tags_of.bind(1, document_id);
    return auto_tags_of.step() ? tags_text(auto_tags_of.text(0)) : std::string();
  } catch (const DbError&) {
    return {};
  }
}

void insert_fts_rows_with_tags(const Db& db, const std::vector<FtsRow>& rows) {
  Statement auto_tags_of(db, "SELECT COALESCE(auto_tags, '[]') FROM documents WHERE id = ?1");
  Statement insert(db, R"(INSERT INTO documents_fts (document_id, filename, ocr_text, summary,
                              extracted_names, extracted_emails, document_type, tags)
                          VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8))");
  for (const FtsRow& row : rows) {
    insert.reset();
    for (int i = 0; i < 7; ++i) insert.bind(i + 1, row[i]);
    insert.bind(8, document_tags_text(auto_tags_of, row[0]));
    insert.run();
  }
}

// Older files indexed documents without their tags. The table is rebuilt with
// the tags taken from each document's auto_tags, all or nothing: a failure
// rolls back to the old index with every row it had.
void add_tags_to_documents_fts(Db& db) {
  Savepoint savepoint(db, "documents_fts_tags");
  const std::vector<FtsRow> rows = read_fts_rows_without_tags(db);
  db.exec("DROP TABLE IF EXISTS documents_fts");
  db.exec(create_documents_fts_sql(/*only_if_missing=*/false));
  insert_fts_rows_with_tags(db, rows);
  savepoint.release();
}

// Written only where no value is stored yet, so a user's choice survives.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kDefaultSettings = {{
    {"storage_root", ""},
    {"active_model", "qwen3:8b"},
    {"language", "en"},
    {"reminder_advance_days", "[90,30,7,1]"},
    {"auto_ocr", "true"},
    {"auto_classify", "true"},
    {"auto_summarize", "true"},
    {"theme", "system"},
    {"onboarding_complete", "false"},
}};

// A document's full-text row is found through this index of its identifier in
// the full-text table's content store; the full-text table itself cannot index
// the identifier. Made after the upgrade above, which makes that store anew.
void index_documents_fts_rows(Db& db) {
  db.exec("CREATE INDEX IF NOT EXISTS idx_documents_fts_document ON documents_fts_content(c0)");
}

void insert_default_settings(const Db& db) {
  for (const auto& [key, value] : kDefaultSettings)
    execute(db, "INSERT OR IGNORE INTO settings (key, value) VALUES (?1, ?2)", key, value);
}

}  // namespace

void run_migrations(Db& db) {
  db.exec(base_schema_sql());
  add_document_and_archive_columns(db);
  create_trash_indexes(db);
  create_summary_index(db);
  create_latest_first_index(db);
  create_file_name_index(db);
  add_reminder_columns(db);
  map_dismissed_flag_to_status(db);
  exec_ignoring_error(db, "ALTER TABLE archives ADD COLUMN pinned_at TEXT");
  exec_ignoring_error(db, "ALTER TABLE import_staging ADD COLUMN left_path TEXT");
  exec_ignoring_error(db, "ALTER TABLE purge_removals ADD COLUMN size_bytes INTEGER");
  exec_ignoring_error(db, "ALTER TABLE purge_removals ADD COLUMN file_hash TEXT");
  exec_ignoring_error(db, "ALTER TABLE activity_log RENAME COLUMN action TO kind");
  if (!documents_fts_has_tags(db)) add_tags_to_documents_fts(db);
  index_documents_fts_rows(db);
  bring_field_value_index_up_to_date(db);
  lower_additional_lists(db);
  insert_default_settings(db);
}

}  // namespace kestrova::db
