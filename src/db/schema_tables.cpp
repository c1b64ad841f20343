/*
 * Holds the current schema of the library database as SQL text and joins it into one batch in
 * which every statement creates its object only when missing. base_schema_sql builds that batch
 * once, in this order: the library tables, the documents' full-text table, the archives' full-text
 * table with its triggers, then the application tables. The triggers are created after the library
 * block because a trigger can only be created on a table that already exists. Those triggers copy
 * each archive's insert, update and delete into archives_fts, keyed by archive_id. The batch has
 * no triggers for documents_fts.
 */
#include "db/schema_tables.h"

#include <string_view>

namespace kestrova::db {

namespace {

constexpr std::string_view kLibraryTables = R"(
CREATE TABLE IF NOT EXISTS archives (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  type TEXT NOT NULL CHECK (type IN ('person','company','case','custom')),
  avatar TEXT,
  fields TEXT NOT NULL DEFAULT '{}',
  tags TEXT NOT NULL DEFAULT '[]',
  template_id TEXT,
  pinned_at TEXT,
  trashed_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_archives_type ON archives(type);
CREATE INDEX IF NOT EXISTS idx_archives_updated ON archives(updated_at DESC);

CREATE TABLE IF NOT EXISTS documents (
  id TEXT PRIMARY KEY,
  filename TEXT NOT NULL,
  relative_path TEXT NOT NULL,
  file_type TEXT NOT NULL,
  mime_type TEXT,
  size_bytes INTEGER NOT NULL DEFAULT 0,
  file_hash TEXT NOT NULL,
  ocr_text TEXT,
  ocr_status TEXT NOT NULL DEFAULT 'pending'
    CHECK (ocr_status IN ('pending','processing','done','failed','skipped')),
  ocr_languages TEXT,
  summary TEXT,
  document_type TEXT,
  auto_tags TEXT DEFAULT '[]',
  extracted_fields TEXT DEFAULT '{}',
  version INTEGER NOT NULL DEFAULT 1,
  previous_version_id TEXT REFERENCES documents(id),
  uploaded_at TEXT NOT NULL,
  file_date TEXT,
  expiry_date TEXT,
  title TEXT,
  description TEXT,
  page_offsets TEXT,
  trashed_at TEXT
);
CREATE INDEX IF NOT EXISTS idx_documents_hash ON documents(file_hash);
CREATE INDEX IF NOT EXISTS idx_documents_expiry ON documents(expiry_date)
  WHERE expiry_date IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_documents_ocr_status ON documents(ocr_status);
CREATE INDEX IF NOT EXISTS idx_documents_uploaded ON documents(uploaded_at DESC);
-- Which documents are current is asked by every list and search; without this
-- the answer reads the whole table each time.
CREATE INDEX IF NOT EXISTS idx_documents_previous_version ON documents(previous_version_id)
  WHERE previous_version_id IS NOT NULL;

CREATE TABLE IF NOT EXISTS archive_documents (
  archive_id TEXT NOT NULL REFERENCES archives(id) ON DELETE CASCADE,
  document_id TEXT NOT NULL REFERENCES documents(id) ON DELETE CASCADE,
  added_at TEXT NOT NULL,
  PRIMARY KEY (archive_id, document_id)
);
CREATE INDEX IF NOT EXISTS idx_ad_archive ON archive_documents(archive_id);
CREATE INDEX IF NOT EXISTS idx_ad_document ON archive_documents(document_id);

CREATE TABLE IF NOT EXISTS archive_relations (
  id TEXT PRIMARY KEY,
  from_archive_id TEXT NOT NULL REFERENCES archives(id) ON DELETE CASCADE,
  to_archive_id TEXT NOT NULL REFERENCES archives(id) ON DELETE CASCADE,
  relation_type TEXT NOT NULL,
  label TEXT,
  created_at TEXT NOT NULL,
  UNIQUE (from_archive_id, to_archive_id, relation_type)
);

CREATE TABLE IF NOT EXISTS archive_templates (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  type TEXT NOT NULL,
  fields TEXT NOT NULL DEFAULT '[]',
  required_documents TEXT NOT NULL DEFAULT '[]',
  is_built_in INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS reminders (
  id TEXT PRIMARY KEY,
  archive_id TEXT NOT NULL REFERENCES archives(id) ON DELETE CASCADE,
  document_id TEXT REFERENCES documents(id) ON DELETE SET NULL,
  type TEXT NOT NULL,
  title TEXT NOT NULL,
  due_date TEXT NOT NULL,
  advance_days TEXT NOT NULL DEFAULT '[90,30,7,1]',
  repeat TEXT CHECK (repeat IN ('weekly','monthly','yearly') OR repeat IS NULL),
  notes TEXT,
  is_auto_created INTEGER NOT NULL DEFAULT 0,
  is_dismissed INTEGER NOT NULL DEFAULT 0,
  is_suggested INTEGER NOT NULL DEFAULT 0,
  is_rejected INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'open'
    CHECK (status IN ('open','done','snoozed','dismissed')),
  snoozed_until TEXT,
  dismiss_reason TEXT,
  completed_at TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_reminders_due ON reminders(due_date) WHERE is_dismissed = 0;
CREATE INDEX IF NOT EXISTS idx_reminders_archive ON reminders(archive_id);

CREATE TABLE IF NOT EXISTS activity_log (
  id TEXT PRIMARY KEY,
  archive_id TEXT,
  document_id TEXT,
  kind TEXT NOT NULL,
  detail TEXT NOT NULL DEFAULT '{}',
  user_id TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_activity_archive ON activity_log(archive_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_activity_created ON activity_log(created_at DESC);

CREATE TABLE IF NOT EXISTS processing_jobs (
  id TEXT PRIMARY KEY,
  document_id TEXT REFERENCES documents(id) ON DELETE CASCADE,
  archive_id TEXT REFERENCES archives(id) ON DELETE CASCADE,
  job_type TEXT NOT NULL
    CHECK (job_type IN ('ocr','classification','field_extraction','embedding','reindex','cleanup')),
  status TEXT NOT NULL DEFAULT 'queued'
    CHECK (status IN ('queued','running','succeeded','failed','cancelled')),
  stage TEXT,
  progress REAL NOT NULL DEFAULT 0,
  attempts INTEGER NOT NULL DEFAULT 0,
  max_attempts INTEGER NOT NULL DEFAULT 3,
  error TEXT,
  payload TEXT NOT NULL DEFAULT '{}',
  result TEXT,
  locked_at TEXT,
  started_at TEXT,
  finished_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_processing_jobs_status ON processing_jobs(status, updated_at DESC);
CREATE INDEX IF NOT EXISTS idx_processing_jobs_doc ON processing_jobs(document_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_processing_jobs_archive
  ON processing_jobs(archive_id, created_at DESC);
CREATE INDEX IF NOT EXISTS idx_processing_jobs_type ON processing_jobs(job_type, status);
)";

// Only the part after the command words, with no trailing semicolon, so create_documents_fts_sql
// can put either prefix in front and base_schema_sql can add the separator. document_id is stored
// but not searched. With remove_diacritics 2, accented letters are folded to their base letters
// when indexing and when querying, so "e" also finds "é". The column order must stay in step with
// the eight-column insert of the tags upgrade in schema.cpp.
constexpr std::string_view kDocumentsFts = R"(documents_fts USING fts5(
  document_id UNINDEXED,
  filename,
  ocr_text,
  summary,
  extracted_names,
  extracted_emails,
  document_type,
  tags,
  tokenize = 'unicode61 remove_diacritics 2'
))";

// The archives' full-text rows copy the archive's JSON text as it is.
constexpr std::string_view kArchivesFts = R"(
CREATE VIRTUAL TABLE IF NOT EXISTS archives_fts USING fts5(
  archive_id UNINDEXED,
  name,
  tags_text,
  fields_text,
  tokenize = 'unicode61 remove_diacritics 2'
);

CREATE TRIGGER IF NOT EXISTS archives_fts_insert AFTER INSERT ON archives BEGIN
  INSERT INTO archives_fts (archive_id, name, tags_text, fields_text)
  VALUES (new.id, new.name, new.tags, new.fields);
END;
CREATE TRIGGER IF NOT EXISTS archives_fts_update AFTER UPDATE ON archives BEGIN
  UPDATE archives_fts SET name = new.name, tags_text = new.tags, fields_text = new.fields
  WHERE archive_id = old.id;
END;
CREATE TRIGGER IF NOT EXISTS archives_fts_delete AFTER DELETE ON archives BEGIN
  DELETE FROM archives_fts WHERE archive_id = old.id;
END;
)";

constexpr std::string_view kApplicationTables = R"(
CREATE TABLE IF NOT EXISTS notifications (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT,
  archive_id TEXT,
  document_id TEXT,
  task_id TEXT,
  job_id TEXT,
  dedupe_key TEXT,
  created_at TEXT NOT NULL,
  read_at TEXT
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_notifications_dedupe ON notifications(dedupe_key)
  WHERE dedupe_key IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_notifications_unread ON notifications(read_at, created_at DESC);

CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS saved_searches (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  query TEXT NOT NULL,
  filters TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS saved_views (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  page TEXT NOT NULL,
  config TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS conflict_resolutions (
  id TEXT PRIMARY KEY,
  archive_id TEXT NOT NULL,
  signature TEXT NOT NULL,
  field_type TEXT NOT NULL,
  decision TEXT NOT NULL,
  chosen_value TEXT,
  note TEXT,
  created_at TEXT NOT NULL,
  UNIQUE (archive_id, signature)
);

CREATE TABLE IF NOT EXISTS required_doc_overrides (
  archive_id TEXT NOT NULL,
  doc_key TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'na',
  reason TEXT,
  created_at TEXT NOT NULL,
  PRIMARY KEY (archive_id, doc_key)
);

CREATE TABLE IF NOT EXISTS custom_document_types (
  key TEXT PRIMARY KEY,
  labels TEXT NOT NULL DEFAULT '{}',
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS chat_conversations (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  scope_kind TEXT NOT NULL DEFAULT 'everything',
  scope_archive_ids TEXT NOT NULL DEFAULT '[]',
  model TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_chat_conversations_updated ON chat_conversations(updated_at DESC);

CREATE TABLE IF NOT EXISTS chat_messages (
  id TEXT PRIMARY KEY,
  conversation_id TEXT NOT NULL REFERENCES chat_conversations(id) ON DELETE CASCADE,
  role TEXT NOT NULL CHECK (role IN ('user','assistant')),
  content TEXT NOT NULL,
  sources TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_chat_messages_conv ON chat_messages(conversation_id, created_at);

CREATE TABLE IF NOT EXISTS import_staging (
  id TEXT PRIMARY KEY,
  staging_path TEXT NOT NULL,
  destination_path TEXT NOT NULL,
  other_destination_path TEXT,
  device INTEGER,
  inode INTEGER,
  size_bytes INTEGER,
  file_hash TEXT,
  started_at TEXT NOT NULL,
  left_path TEXT
);

CREATE TABLE IF NOT EXISTS purge_removals (
  id TEXT PRIMARY KEY,
  path TEXT NOT NULL,
  device INTEGER NOT NULL,
  inode INTEGER NOT NULL,
  recorded_at TEXT NOT NULL,
  size_bytes INTEGER,
  file_hash TEXT
);

CREATE TABLE IF NOT EXISTS filing_moves (
  id TEXT PRIMARY KEY,
  document_id TEXT NOT NULL,
  source_path TEXT NOT NULL,
  destination_path TEXT NOT NULL,
  device INTEGER NOT NULL,
  inode INTEGER NOT NULL,
  started_at TEXT NOT NULL
);
)";

}  // namespace

// With only_if_missing false the statement fails when documents_fts exists. The tags upgrade runs
// that form right after dropping the table, inside its savepoint.
std::string create_documents_fts_sql(bool only_if_missing) {
  std::string sql =
      only_if_missing ? "CREATE VIRTUAL TABLE IF NOT EXISTS " : "CREATE VIRTUAL TABLE ";
  // kDocumentsFts ends at the closing parenthesis, so a caller that appends more SQL must add its
  // own ";".
  sql += kDocumentsFts;
  return sql;
}

// A function-local static, built on the first call under the language's initialisation guarantee
// and then shared by reference for the rest of the program.
const std::string& base_schema_sql() {
  // The ";\n" closes the full-text statement, which carries no semicolon of its own, before the
  // archives block, which starts on a fresh line.
  static const std::string sql = std::string(kLibraryTables) + create_documents_fts_sql(true) +
                                 ";\n" + std::string(kArchivesFts) +
                                 std::string(kApplicationTables);
  return sql;
}

}  // namespace kestrova::db
