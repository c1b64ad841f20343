// The schema on a new file, its idempotence, and the upgrades of older files.
#include "db/schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "db/connection.h"
#include "db/queries/document_records.h"
#include "db/queries/import_queries.h"
#include "support/temp_dir.h"

namespace kestrova::db {
namespace {

using kestrova::testing::TempDir;

// Reads the first column of the one row a query gives as text, so numbers such as count(*) are
// compared as strings like "10".
std::string scalar(const Db& db, const std::string& sql) {
  return query_one(db, sql, [](const Statement& st) { return st.text(0); });
}

// Collects the first column of every row, in the order the query returns them, as text.
std::vector<std::string> column(const Db& db, const std::string& sql) {
  return query_all(db, sql, [](const Statement& st) { return st.text(0); });
}

// Sorts a copy so each expected list can be written in any order and still match a query that uses
// ORDER BY name; with the default binary collation both orders are bytewise.
std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Tables, leaving out the engine's own and the shadow tables of full-text tables.
std::vector<std::string> table_names(const Db& db) {
  // The LIKE escapes the underscore, which would otherwise match any character, so only names
  // starting with the literal "sqlite_" are dropped. A name is also dropped when it is some
  // virtual table's name plus one of the five shadow suffixes; for example documents_fts hides
  // documents_fts_data, _idx, _content, _docsize and _config.
  return column(db, R"(
    SELECT name FROM sqlite_master AS m
    WHERE type = 'table' AND name NOT LIKE 'sqlite\_%' ESCAPE '\'
      AND NOT EXISTS (
        SELECT 1 FROM sqlite_master AS v
        WHERE v.sql LIKE 'CREATE VIRTUAL TABLE%'
          AND m.name IN (v.name || '_data', v.name || '_idx', v.name || '_content',
                         v.name || '_docsize', v.name || '_config'))
    ORDER BY name)");
}

// Builds the SQL by pasting in the type, so it is only called with fixed words such as "index",
// "trigger" and "table". The sqlite_ filter drops the engine's automatic indexes for UNIQUE and
// PRIMARY KEY constraints, so only named indexes are compared.
std::vector<std::string> names_of(const Db& db, const std::string& type) {
  return column(db, "SELECT name FROM sqlite_master WHERE type = '" + type +
                        "' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
}

std::string columns_of(const Db& db, const std::string& table) {
  // Joins the column names with single spaces. The expected strings in the tests list them in
  // declaration order, where a column added later by ALTER TABLE comes last.
  return scalar(db, "SELECT group_concat(name, ' ') FROM pragma_table_info('" + table + "')");
}

// Everything a run could change: the schema text and every setting.
std::string dump(const Db& db) {
  // One line per schema object and one per setting, so two dumps are equal only when both the
  // schema text and the settings, in rowid order, are the same.
  std::string text;
  // coalesce turns the NULL sql of automatic indexes into an empty field; without it the whole
  // concatenated line would be NULL.
  for (const auto& line : column(db, R"(
         SELECT type || '|' || name || '|' || tbl_name || '|' || coalesce(sql, '')
         FROM sqlite_master ORDER BY type, name)"))
    text += line + "\n";
  for (const auto& line : column(db, "SELECT key || '=' || value FROM settings ORDER BY rowid"))
    text += line + "\n";
  return text;
}

// A library database made with the full schema, opened as the program does.
class Schema : public ::testing::Test {
 protected:
  // Each test starts from an empty file opened through open_db, just as the program opens its
  // library; the migrations themselves are left for the test to run.
  void SetUp() override { db_ = open_db(path_, std::nullopt); }

  // Declared before path_ because path_'s initializer reads it, and members are initialized in
  // declaration order.
  TempDir dir_;
  std::string path_ = (dir_ / "kestrova.db").string();
  // Default-constructed, then replaced in SetUp. As the last member it is destroyed first, before
  // path_ and dir_.
  Db db_;
};

TEST_F(Schema, NewFileHoldsTheWholeSchemaAndTheDefaults) {
  run_migrations(db_);

  // table_names returns its rows sorted by name, so the expected list is sorted too; shadow tables
  // of the two full-text tables do not appear.
  EXPECT_EQ(table_names(db_), sorted({"archives",
                                      "documents",
                                      "archive_documents",
                                      "archive_relations",
                                      "archive_templates",
                                      "reminders",
                                      "activity_log",
                                      "processing_jobs",
                                      "documents_fts",
                                      "archives_fts",
                                      "document_field_values",
                                      "field_values_outdated",
                                      "notifications",
                                      "settings",
                                      "saved_searches",
                                      "saved_views",
                                      "conflict_resolutions",
                                      "required_doc_overrides",
                                      "custom_document_types",
                                      "chat_conversations",
                                      "chat_messages",
                                      "import_staging",
                                      "filing_moves",
                                      "purge_removals"}));
  // Only named indexes are listed; the automatic ones behind PRIMARY KEY and UNIQUE columns are
  // filtered out by names_of.
  EXPECT_EQ(names_of(db_, "index"), sorted({"idx_archives_type",
                                            "idx_archives_updated",
                                            "idx_archives_trashed",
                                            "idx_documents_hash",
                                            "idx_documents_expiry",
                                            "idx_documents_ocr_status",
                                            "idx_documents_uploaded",
                                            "idx_documents_latest",
                                            "idx_documents_file_name",
                                            "idx_documents_trashed",
                                            "idx_documents_previous_version",
                                            "idx_documents_summary",
                                            "idx_documents_fts_document",
                                            "idx_field_values_normal_form",
                                            "idx_field_values_document",
                                            "idx_field_values_fact",
                                            "idx_ad_archive",
                                            "idx_ad_document",
                                            "idx_reminders_due",
                                            "idx_reminders_archive",
                                            "idx_activity_archive",
                                            "idx_activity_created",
                                            "idx_processing_jobs_status",
                                            "idx_processing_jobs_doc",
                                            "idx_processing_jobs_archive",
                                            "idx_processing_jobs_type",
                                            "idx_notifications_dedupe",
                                            "idx_notifications_unread",
                                            "idx_chat_conversations_updated",
                                            "idx_chat_messages_conv"}));
  // Only archives_fts and field_values_outdated have triggers; documents_fts is filled by other
  // code, not by the schema.
  EXPECT_EQ(names_of(db_, "trigger"),
            sorted({"archives_fts_delete", "archives_fts_insert", "archives_fts_update",
                    "field_values_outdated_insert", "field_values_outdated_update"}));
  // Compared as a vector in rowid order, not sorted, so the defaults must be inserted in exactly
  // this order and must appear exactly once.
  EXPECT_EQ(column(db_, "SELECT key || '=' || value FROM settings ORDER BY rowid"),
            (std::vector<std::string>{"storage_root=", "active_model=qwen3:8b", "language=en",
                                      "reminder_advance_days=[90,30,7,1]", "auto_ocr=true",
                                      "auto_classify=true", "auto_summarize=true", "theme=system",
                                      "onboarding_complete=false"}));
}

TEST_F(Schema, SecondRunChangesNothing) {
  run_migrations(db_);
  const std::string before = dump(db_);
  const std::string schema_version = scalar(db_, "PRAGMA schema_version");
  // Both counts come from the same connection, so any difference is due to the second run alone.
  const int64_t changes = sqlite3_total_changes64(db_.handle());

  run_migrations(db_);

  EXPECT_EQ(dump(db_), before);
  EXPECT_EQ(scalar(db_, "PRAGMA schema_version"), schema_version);
  EXPECT_EQ(sqlite3_total_changes64(db_.handle()), changes);
}

TEST_F(Schema, StoredSettingsSurviveReruns) {
  run_migrations(db_);
  db_.exec(R"(UPDATE settings SET value = 'fr' WHERE key = 'language';
              UPDATE settings SET value = '/srv/library' WHERE key = 'storage_root';
              INSERT INTO settings VALUES ('last_backup_at', '2024-05-01T00:00:00+00:00');)");
  // The first connection is swapped for an empty Db before reopening, so the rerun below starts
  // from a new open_db as at program start.
  db_ = Db();
  db_ = open_db(path_, std::nullopt);
  run_migrations(db_);
  EXPECT_EQ(scalar(db_, "SELECT value FROM settings WHERE key = 'language'"), "fr");
  EXPECT_EQ(scalar(db_, "SELECT value FROM settings WHERE key = 'storage_root'"), "/srv/library");
  // Nine defaults plus last_backup_at. A count of 10 shows that the rerun neither added defaults
  // back nor removed the key it does not know.
  EXPECT_EQ(scalar(db_, "SELECT count(*) FROM settings"), "10");
}

TEST_F(Schema, TablesHaveTheirColumnsInOrder) {
  run_migrations(db_);
  // One table and its expected column list, in declaration order.
  struct Case {
    std::string table;
    std::string columns;
  };
  const Case cases[] = {
      {"archives",
       "id name type avatar fields tags template_id pinned_at trashed_at created_at updated_at"},
      {"documents",
       "id filename relative_path file_type mime_type size_bytes file_hash ocr_text ocr_status "
       "ocr_languages summary document_type auto_tags extracted_fields version "
       "previous_version_id uploaded_at file_date expiry_date title description page_offsets "
       "trashed_at"},
      {"archive_documents", "archive_id document_id added_at"},
      {"archive_relations", "id from_archive_id to_archive_id relation_type label created_at"},
      {"archive_templates", "id name type fields required_documents is_built_in created_at"},
      {"reminders",
       "id archive_id document_id type title due_date advance_days repeat notes is_auto_created "
       "is_dismissed is_suggested is_rejected status snoozed_until dismiss_reason completed_at "
       "created_at"},
      {"activity_log", "id archive_id document_id kind detail user_id created_at"},
      {"processing_jobs",
       "id document_id archive_id job_type status stage progress attempts max_attempts error "
       "payload result locked_at started_at finished_at created_at updated_at"},
      {"documents_fts",
       "document_id filename ocr_text summary extracted_names extracted_emails document_type tags"},
      {"archives_fts", "archive_id name tags_text fields_text"},
      {"notifications",
       "id kind title body archive_id document_id task_id job_id dedupe_key created_at read_at"},
      {"settings", "key value"},
      {"saved_searches", "id name query filters created_at"},
      {"saved_views", "id name page config created_at"},
      {"conflict_resolutions",
       "id archive_id signature field_type decision chosen_value note created_at"},
      {"required_doc_overrides", "archive_id doc_key status reason created_at"},
      {"custom_document_types", "key labels created_at"},
      {"chat_conversations", "id title scope_kind scope_archive_ids model created_at updated_at"},
      {"chat_messages", "id conversation_id role content sources created_at"},
      {"import_staging",
       "id staging_path destination_path other_destination_path device inode size_bytes "
       "file_hash started_at left_path"},
      {"filing_moves", "id document_id source_path destination_path device inode started_at"},
      {"purge_removals", "id path device inode recorded_at size_bytes file_hash"},
  };
  // SCOPED_TRACE puts the table name on any failure, and EXPECT lets the loop check every table
  // instead of stopping at the first mismatch.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    EXPECT_EQ(columns_of(db_, c.table), c.columns);
  }
}

TEST_F(Schema, ColumnsTakeTheirDefaults) {
  run_migrations(db_);
  // Each INSERT names only the columns that have no default. The reminder and the override refer
  // to archive 'a', so the archive is inserted first.
  db_.exec(R"(
    INSERT INTO archives (id, name, type, created_at, updated_at) VALUES ('a', 'A', 'case', 't', 't');
    INSERT INTO documents (id, filename, relative_path, file_type, file_hash, uploaded_at)
      VALUES ('d', 'f', 'p', 'pdf', 'h', 't');
    INSERT INTO reminders (id, archive_id, type, title, due_date, created_at)
      VALUES ('r', 'a', 'x', 'x', '2030-01-01', 't');
    INSERT INTO processing_jobs (id, job_type, created_at, updated_at)
      VALUES ('j', 'embedding', 't', 't');
    INSERT INTO archive_templates (id, name, type, created_at) VALUES ('t', 'T', 'any', 't');
    INSERT INTO required_doc_overrides (archive_id, doc_key, created_at) VALUES ('a', 'k', 't');
    INSERT INTO chat_conversations (id, title, created_at, updated_at) VALUES ('c', 'C', 't', 't');
  )");
  struct Case {
    std::string sql;
    std::string want;
  };
  // Each default is joined with || into one string. A NULL anywhere would make the whole result
  // NULL, so a match also shows that none of these columns defaults to NULL. For example,
  // processing_jobs gives queued, 0.0, 0, 3 and {}, which reads as "queued0.003{}".
  const Case cases[] = {
      {"SELECT fields || tags FROM archives", "{}[]"},
      {"SELECT size_bytes || ocr_status || auto_tags || extracted_fields || version FROM documents",
       "0pending[]{}1"},
      {R"(SELECT advance_days || is_auto_created || is_dismissed || is_suggested || is_rejected
                 || status FROM reminders)",
       "[90,30,7,1]0000open"},
      {"SELECT status || progress || attempts || max_attempts || payload FROM processing_jobs",
       "queued0.003{}"},
      {"SELECT fields || required_documents || is_built_in FROM archive_templates", "[][]0"},
      {"SELECT status FROM required_doc_overrides", "na"},
      {"SELECT scope_kind || scope_archive_ids FROM chat_conversations", "everything[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(scalar(db_, c.sql), c.want);
  }
}

TEST_F(Schema, ConstraintsRefuseValuesOutsideTheModel) {
  run_migrations(db_);
  // Archive 'a' and conversation 'c' exist, so the reminder and chat cases below fail on the
  // checked value and not on a missing parent. n2 and n3 share a NULL dedupe_key and are still
  // accepted; only the repeated 'same' key is refused.
  db_.exec(R"(
    INSERT INTO archives (id, name, type, created_at, updated_at) VALUES ('a', 'A', 'case', 't', 't');
    INSERT INTO chat_conversations (id, title, created_at, updated_at) VALUES ('c', 'C', 't', 't');
    INSERT INTO notifications (id, kind, title, dedupe_key, created_at) VALUES ('n1', 'k', 't', 'same', 't');
    INSERT INTO notifications (id, kind, title, created_at) VALUES ('n2', 'k', 't', 't'), ('n3', 'k', 't', 't');
  )");
  struct Case {
    std::string sql;
    std::string want;
  };
  // Each want is a prefix of the engine's message. A CHECK failure quotes the start of its
  // expression, and a UNIQUE failure names the first column of the key.
  const Case cases[] = {
      {"INSERT INTO archives (id, name, type, created_at, updated_at) VALUES ('b', 'B', 'pet', "
       "'t', 't')",
       "CHECK constraint failed: type IN ('person','company','case','custom')"},
      {"INSERT INTO documents (id, filename, relative_path, file_type, file_hash, ocr_status, "
       "uploaded_at) VALUES ('d', 'f', 'p', 'pdf', 'h', 'queued', 't')",
       "CHECK constraint failed: ocr_status IN"},
      {"INSERT INTO reminders (id, archive_id, type, title, due_date, repeat, created_at) VALUES "
       "('r', 'a', 'x', 'x', 'd', 'daily', 't')",
       "CHECK constraint failed: repeat IN"},
      {"INSERT INTO reminders (id, archive_id, type, title, due_date, status, created_at) VALUES "
       "('r', 'a', 'x', 'x', 'd', 'late', 't')",
       "CHECK constraint failed: status IN"},
      {"INSERT INTO reminders (id, archive_id, type, title, due_date, created_at) VALUES "
       "('r', 'missing', 'x', 'x', 'd', 't')",
       "FOREIGN KEY constraint failed"},
      {"INSERT INTO processing_jobs (id, job_type, created_at, updated_at) VALUES ('j', 'print', "
       "'t', 't')",
       "CHECK constraint failed: job_type IN"},
      {"INSERT INTO processing_jobs (id, job_type, status, created_at, updated_at) VALUES "
       "('j', 'ocr', 'done', 't', 't')",
       "CHECK constraint failed: status IN"},
      {"INSERT INTO chat_messages (id, conversation_id, role, content, created_at) VALUES "
       "('m', 'c', 'system', 'x', 't')",
       "CHECK constraint failed: role IN"},
      {"INSERT INTO notifications (id, kind, title, dedupe_key, created_at) VALUES ('n4', 'k', "
       "'t', 'same', 't')",
       "UNIQUE constraint failed: notifications.dedupe_key"},
      {"INSERT INTO archive_relations (id, from_archive_id, to_archive_id, relation_type, "
       "created_at) VALUES ('r1', 'a', 'a', 'x', 't'), ('r2', 'a', 'a', 'x', 't')",
       "UNIQUE constraint failed: archive_relations.from_archive_id"},
      {"INSERT INTO settings (key, value) VALUES ('k', NULL)",
       "NOT NULL constraint failed: settings.value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    // A statement that is accepted counts as a failure, but the loop goes on so every case is
    // tried.
    try {
      db_.exec(c.sql);
      ADD_FAILURE() << "accepted";
    } catch (const DbError& e) {
      // rfind with position 0 can only match at the start, so this tests whether the message
      // begins with want.
      EXPECT_EQ(std::string(e.what()).rfind(c.want, 0), 0u) << e.what();
    }
  }
}

TEST_F(Schema, FullTextTablesFoldDiacriticsAndLeaveIdsUnindexed) {
  run_migrations(db_);
  // The archive row goes through the archives table, so its full-text row is written by the insert
  // trigger.
  db_.exec(R"(
    INSERT INTO documents_fts (document_id, filename, tags) VALUES ('doc-zebra', 'Élan.pdf', 'reçu');
    INSERT INTO archives (id, name, type, created_at, updated_at)
      VALUES ('arc-zebra', 'Société Générale', 'company', 't', 't');
  )");
  // Diacritics are folded when text is indexed and when a query is read, so 'Élan.pdf' is found by
  // the plain word 'elan'.
  EXPECT_EQ(scalar(db_, "SELECT document_id FROM documents_fts WHERE documents_fts MATCH 'elan'"),
            "doc-zebra");
  // The column filter limits the match to the tags column, where 'reçu' is indexed as 'recu'.
  EXPECT_EQ(
      scalar(db_, "SELECT document_id FROM documents_fts WHERE documents_fts MATCH 'tags:recu'"),
      "doc-zebra");
  EXPECT_EQ(scalar(db_, "SELECT archive_id FROM archives_fts WHERE archives_fts MATCH 'societe'"),
            "arc-zebra");
  // The tokenizer would split 'doc-zebra' into 'doc' and 'zebra'. No match for 'zebra' therefore
  // shows that the id columns are stored but not indexed.
  EXPECT_EQ(scalar(db_, "SELECT count(*) FROM documents_fts WHERE documents_fts MATCH 'zebra'"),
            "0");
  EXPECT_EQ(scalar(db_, "SELECT count(*) FROM archives_fts WHERE archives_fts MATCH 'zebra'"), "0");
}

// Every list and search asks which documents are current; reading the whole
// table for it made a search of a large library ten times slower.
TEST_F(Schema, WhichDocumentsAreCurrentIsReadFromAnIndex) {
  run_migrations(db_);
  // kCurrentDocumentCondition is pasted after WHERE, so it must be a bare boolean condition on
  // alias d.
  const std::string sql = "EXPLAIN QUERY PLAN SELECT d.id FROM documents d WHERE " +
                          std::string(kCurrentDocumentCondition);
  // Column 3 of an EXPLAIN QUERY PLAN row is the readable detail text of each plan step.
  const auto plan = query_all(db_, sql, [](const Statement& st) { return st.text(3); });
  // No step may be a whole scan of documents, and the next check needs at least one step that
  // names the previous-version index.
  for (const auto& step : plan) EXPECT_EQ(step.find("SCAN documents"), std::string::npos) << step;
  EXPECT_TRUE(std::any_of(plan.begin(), plan.end(), [](const std::string& step) {
    return step.find("idx_documents_previous_version") != std::string::npos;
  }));
}

// The timeline reads a page of the library newest first; sorting every
// document for it kept a library of 100,000 waiting.
TEST_F(Schema, ThePageOfTheLibraryIsReadInIndexOrder) {
  run_migrations(db_);
  // kLatestDateFirst is appended right after the condition, and LIMIT 10 follows it, giving the
  // statement one page reads.
  const std::string sql = "EXPLAIN QUERY PLAN SELECT d.id FROM documents d WHERE " +
                          std::string(kCurrentDocumentCondition) + std::string(kLatestDateFirst) +
                          " LIMIT 10";
  const auto plan = query_all(db_, sql, [](const Statement& st) { return st.text(3); });
  // The engine reports "USE TEMP B-TREE" when it has to sort rows itself. Without it, rows come in
  // index order and LIMIT can stop after ten.
  for (const auto& step : plan) EXPECT_EQ(step.find("TEMP B-TREE"), std::string::npos) << step;
  EXPECT_TRUE(std::any_of(plan.begin(), plan.end(), [](const std::string& step) {
    return step.find("idx_documents_latest") != std::string::npos;
  }));
}

// Each import looks up its file name's newest version; reading every
// document of the archive for it made filling a large archive ever slower.
TEST_F(Schema, TheNewestVersionOfANameIsFoundThroughAnIndex) {
  run_migrations(db_);
  // The query plan is built without binding the statement's parameters.
  const std::string sql = "EXPLAIN QUERY PLAN " + std::string(kLatestVersionSql);
  const auto plan = query_all(db_, sql, [](const Statement& st) { return st.text(3); });
  EXPECT_TRUE(std::any_of(plan.begin(), plan.end(), [](const std::string& step) {
    return step.find("idx_documents_file_name") != std::string::npos;
  })) << ::testing::PrintToString(plan);
}

TEST_F(Schema, ArchiveTriggersCopyTheArchiveText) {
  run_migrations(db_);
  // Reads the single full-text row after each change. Its four columns are joined so one
  // comparison covers them all.
  const auto row = [&] {
    return scalar(db_, R"(SELECT archive_id || '|' || name || '|' || tags_text || '|' || fields_text
                          FROM archives_fts)");
  };
  db_.exec(R"(INSERT INTO archives (id, name, type, tags, fields, created_at, updated_at)
              VALUES ('a', 'Old', 'person', '["x"]', '{"k":"v"}', 't', 't'))");
  EXPECT_EQ(row(), R"(a|Old|["x"]|{"k":"v"})");
  // The tags are stored with spaces inside the brackets. The expected row keeps them as written,
  // so the triggers copy the JSON text as it is and do not rewrite it.
  db_.exec(R"(UPDATE archives SET name = 'New', tags = '[ "y" ]', fields = '{}' WHERE id = 'a')");
  EXPECT_EQ(row(), R"(a|New|[ "y" ]|{})");
  db_.exec("DELETE FROM archives WHERE id = 'a'");
  // The delete trigger must remove the row, not just empty its text.
  EXPECT_EQ(scalar(db_, "SELECT count(*) FROM archives_fts"), "0");
}

TEST_F(Schema, BaseBatchErrorIsReturnedBeforeAnyDefault) {
  // A documents table that already exists without file_hash will make a later step of the base
  // schema fail.
  db_.exec("CREATE TABLE documents (id TEXT PRIMARY KEY, filename TEXT)");
  try {
    run_migrations(db_);
    ADD_FAILURE() << "migrated a documents table without file_hash";
  } catch (const DbError& e) {
    // STREQ on the exact engine message shows the error reaches the caller unwrapped.
    EXPECT_STREQ(e.what(), "no such column: file_hash");
  }
  // archives, created before the failing step, remains. No settings table exists, so no step after
  // the failure ran and no default was written.
  EXPECT_EQ(names_of(db_, "table"), (std::vector<std::string>{"archives", "documents"}));
}

// Older files, each written by hand with the engine alone, then opened and
// migrated as the program does.
class SchemaUpgrade : public ::testing::Test {
 protected:
  // Uses Db::open rather than open_db to write an older file with the engine alone; the temporary
  // connection lasts only for this one statement.
  void make_old_file(const std::string& sql) { Db::open(path_).exec(sql); }

  // A current file whose documents' full-text table still lacks `tags`.
  void make_file_with_untagged_index(const std::string& rows_sql) {
    // Builds the current schema first, then swaps in the full-text table of documents without
    // tags. Its tokenizer matches the current table, so tags is the only difference.
    Db db = open_db(path_, std::nullopt);
    run_migrations(db);
    db.exec(R"(
      DROP TABLE documents_fts;
      CREATE VIRTUAL TABLE documents_fts USING fts5(document_id UNINDEXED, filename, ocr_text,
        summary, extracted_names, extracted_emails, document_type,
        tokenize = 'unicode61 remove_diacritics 2');
    )");
    // Runs after the swap, so any full-text rows given here land in the seven-column table.
    db.exec(rows_sql);
  }

  // Returns the connection it migrated, so the checks read the file through it.
  Db migrate() {
    Db db = open_db(path_, std::nullopt);
    run_migrations(db);
    return db;
  }

  TempDir dir_;
  // Relies on dir_ being declared first, for the same reason as in Schema.
  std::string path_ = (dir_ / "kestrova.db").string();
};

std::vector<std::string> quoted_fts_rows(const Db& db, const std::string& columns) {
  // Read in rowid order, so rows taken before and after a rebuild can be compared one by one.
  return column(db, "SELECT " + columns + " FROM documents_fts ORDER BY rowid");
}

// quote() tells NULL from '' and text from numbers, so a rebuild that changed a value's type would
// show up.
const std::string kSevenQuoted =
    "quote(document_id) || '|' || quote(filename) || '|' || quote(ocr_text) || '|' || "
    "quote(summary) || '|' || quote(extracted_names) || '|' || quote(extracted_emails) || '|' || "
    "quote(document_type)";

TEST_F(SchemaUpgrade, ActivityActionBecomesKindWithItsValues) {
  make_old_file(R"(
    CREATE TABLE activity_log (id TEXT PRIMARY KEY, archive_id TEXT, document_id TEXT,
      action TEXT NOT NULL, detail TEXT NOT NULL DEFAULT '{}', user_id TEXT,
      created_at TEXT NOT NULL);
    INSERT INTO activity_log (id, action, created_at)
      VALUES ('l1', 'archive_created', 't1'), ('l2', 'document_uploaded', 't2');
  )");
  Db db = migrate();
  EXPECT_EQ(columns_of(db, "activity_log"),
            "id archive_id document_id kind detail user_id created_at");
  EXPECT_EQ(column(db, "SELECT id || '=' || kind FROM activity_log ORDER BY id"),
            (std::vector<std::string>{"l1=archive_created", "l2=document_uploaded"}));
}

TEST_F(SchemaUpgrade, RemindersGainStatusFromTheDismissedFlag) {
  make_old_file(R"(
    CREATE TABLE reminders (id TEXT PRIMARY KEY,
      archive_id TEXT NOT NULL REFERENCES archives(id) ON DELETE CASCADE,
      document_id TEXT REFERENCES documents(id) ON DELETE SET NULL, type TEXT NOT NULL,
      title TEXT NOT NULL, due_date TEXT NOT NULL, advance_days TEXT NOT NULL DEFAULT '[90,30,7,1]',
      repeat TEXT, notes TEXT, is_auto_created INTEGER NOT NULL DEFAULT 0,
      is_dismissed INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL);
    INSERT INTO reminders (id, archive_id, type, title, due_date, is_dismissed, created_at)
      VALUES ('r1', 'a', 'x', 'x', 'd', 0, 't'), ('r2', 'a', 'x', 'x', 'd', 1, 't'),
             ('r3', 'a', 'x', 'x', 'd', 0, 't');
  )");
  Db db = migrate();
  EXPECT_EQ(columns_of(db, "reminders"),
            "id archive_id document_id type title due_date advance_days repeat notes "
            "is_auto_created is_dismissed created_at is_suggested is_rejected status "
            "snoozed_until dismiss_reason completed_at");
  const std::string rows =
      "SELECT id || ':' || status || is_suggested || is_rejected || quote(snoozed_until) "
      "FROM reminders ORDER BY id";
  EXPECT_EQ(column(db, rows),
            (std::vector<std::string>{"r1:open00NULL", "r2:dismissed00NULL", "r3:open00NULL"}));

  // A status set after the upgrade is the user's and stays.
  db.exec("UPDATE reminders SET status = 'done' WHERE id = 'r2'");
  run_migrations(db);
  EXPECT_EQ(scalar(db, "SELECT status FROM reminders WHERE id = 'r2'"), "done");
}

TEST_F(SchemaUpgrade, DocumentsAndArchivesGainColumnsAndTrashIndexes) {
  make_old_file(R"(
    CREATE TABLE archives (id TEXT PRIMARY KEY, name TEXT NOT NULL,
      type TEXT NOT NULL CHECK (type IN ('person', 'company', 'case', 'custom')), avatar TEXT,
      fields TEXT NOT NULL DEFAULT '{}', tags TEXT NOT NULL DEFAULT '[]', template_id TEXT,
      created_at TEXT NOT NULL, updated_at TEXT NOT NULL);
    CREATE TABLE documents (id TEXT PRIMARY KEY, filename TEXT NOT NULL,
      relative_path TEXT NOT NULL, file_type TEXT NOT NULL, mime_type TEXT,
      size_bytes INTEGER NOT NULL DEFAULT 0, file_hash TEXT NOT NULL, ocr_text TEXT,
      ocr_status TEXT NOT NULL DEFAULT 'pending', ocr_languages TEXT, summary TEXT,
      document_type TEXT, auto_tags TEXT DEFAULT '[]', extracted_fields TEXT DEFAULT '{}',
      version INTEGER NOT NULL DEFAULT 1, previous_version_id TEXT REFERENCES documents(id),
      uploaded_at TEXT NOT NULL, file_date TEXT, expiry_date TEXT);
    INSERT INTO archives (id, name, type, created_at, updated_at)
      VALUES ('a1', 'Ann', 'person', 't', 't');
    INSERT INTO documents (id, filename, relative_path, file_type, file_hash, uploaded_at)
      VALUES ('d1', 'a.pdf', 'Ann/a.pdf', 'pdf', 'h1', 't');
  )");
  Db db = migrate();
  EXPECT_EQ(columns_of(db, "archives"),
            "id name type avatar fields tags template_id created_at updated_at trashed_at "
            "pinned_at");
  EXPECT_EQ(columns_of(db, "documents"),
            "id filename relative_path file_type mime_type size_bytes file_hash ocr_text "
            "ocr_status ocr_languages summary document_type auto_tags extracted_fields version "
            "previous_version_id uploaded_at file_date expiry_date title description "
            "page_offsets trashed_at");
  EXPECT_EQ(scalar(db, "SELECT name || quote(trashed_at) || quote(pinned_at) FROM archives"),
            "AnnNULLNULL");
  EXPECT_EQ(scalar(db, "SELECT relative_path || quote(title) || quote(trashed_at) FROM documents"),
            "Ann/a.pdfNULLNULL");
  EXPECT_EQ(column(db, R"(SELECT tbl_name || ':' || name FROM sqlite_master
                          WHERE name LIKE '%\_trashed' ESCAPE '\' ORDER BY name)"),
            (std::vector<std::string>{"archives:idx_archives_trashed",
                                      "documents:idx_documents_trashed"}));
}

TEST_F(SchemaUpgrade, DocumentsIndexIsRebuiltWithTags) {
  struct Case {
    std::string_view name;
    // The auto_tags of the case's document row; nullopt stands for a NULL column and is also used
    // when there is no document row.
    std::optional<std::string> auto_tags;  // a document row with this column
    bool has_document;
    std::string want;
  };
  const Case cases[] = {
      {"strings and a number", R"(["a","b",3])", true, "a b"},
      {"strings with spaces, null and nested list", R"(["x y",null,["q"],"z"])", true, "x y z"},
      {"empty list", "[]", true, ""},
      {"invalid JSON", "not json", true, ""},
      {"object", R"({"a":"b"})", true, ""},
      {"JSON text", R"("a")", true, ""},
      {"NULL column", std::nullopt, true, ""},
      {"no document row", std::nullopt, false, ""},
  };
  make_file_with_untagged_index("");
  {
    // The braces end this connection before migrate() opens its own.
    Db db = open_db(path_, std::nullopt);
    for (size_t i = 0; i < std::size(cases); ++i) {
      // Case i becomes document d<i> and the i-th full-text row, so rows read back in rowid order
      // line up with cases.
      const std::string id = "d" + std::to_string(i);
      if (cases[i].has_document)
        execute(db, R"(INSERT INTO documents (id, filename, relative_path, file_type, file_hash,
                                              auto_tags, uploaded_at)
                       VALUES (?1, 'f', 'p', 'pdf', 'h', ?2, 't'))",
                id, cases[i].auto_tags);
      // Every row has the same text except id and file name, with a NULL ocr_text and a number as
      // summary, so only tags differ from case to case.
      execute(db, R"(INSERT INTO documents_fts (document_id, filename, ocr_text, summary,
                       extracted_names, extracted_emails, document_type)
                     VALUES (?1, ?2, NULL, 42, 'Ann Lee', 'ann@x.org', 'invoice'))",
              id, "file " + std::to_string(i) + ".pdf");
    }
  }

  Db db = migrate();

  EXPECT_EQ(columns_of(db, "documents_fts"),
            "document_id filename ocr_text summary extracted_names extracted_emails "
            "document_type tags");
  // The expected rows below show the rebuilt row holding '' where NULL was inserted and text '42'
  // where the number 42 was.
  const auto rows = quoted_fts_rows(db, kSevenQuoted + " || '|' || quote(tags)");
  // ASSERT stops the test here so the loop below never reads past the end of rows.
  ASSERT_EQ(rows.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::string id = "d" + std::to_string(i);
    EXPECT_EQ(rows[i], "'" + id + "'|'file " + std::to_string(i) +
                           ".pdf'|''|'42'|'Ann Lee'|'ann@x.org'|'invoice'|'" + cases[i].want + "'");
  }
  // Only d0 has a 'b' tag, so exactly one row must come back.
  EXPECT_EQ(scalar(db, "SELECT document_id FROM documents_fts WHERE documents_fts MATCH 'tags:b'"),
            "d0");
  EXPECT_EQ(
      scalar(db, "SELECT tbl_name FROM sqlite_master WHERE name = 'idx_documents_fts_document'"),
      "documents_fts_content")
      << "the rows of the rebuilt table are found by their identifier";
}

// A disk that fills up in the middle of the rebuild must not cost the index:
// the old table comes back with every row, and a later run with room succeeds.
TEST_F(SchemaUpgrade, FailedTagsRebuildKeepsTheOldIndex) {
  std::string rows;
  // Twenty small documents, each with one tag "t<i>" and a full-text row without tags.
  for (int i = 0; i < 20; ++i) {
    const std::string id = "'d" + std::to_string(i) + "'";
    rows +=
        "INSERT INTO documents (id, filename, relative_path, file_type, file_hash, auto_tags, "
        "uploaded_at) VALUES (" +
        id + ", 'f', 'p', 'pdf', 'h', '[\"t" + std::to_string(i) + "\"]', 't');";
    rows += "INSERT INTO documents_fts (document_id, filename, ocr_text) VALUES (" + id +
            ", 'f.pdf', 'some text');";
  }
  // Tags far larger than the space the dropped table gives back.
  rows +=
      "INSERT INTO documents (id, filename, relative_path, file_type, file_hash, auto_tags, "
      "uploaded_at) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
      "SELECT 'big', 'f', 'p', 'pdf', 'h', json_group_array(printf('%.1000c', 'x') || i), 't' "
      "FROM n;";
  rows += "INSERT INTO documents_fts (document_id, filename) VALUES ('big', 'big.pdf');";
  make_file_with_untagged_index(rows);
  std::vector<std::string> before;
  {
    Db db = open_db(path_, std::nullopt);
    // Rows are captured through a fresh connection, from the seven-column table as it was before
    // any rebuild.
    before = quoted_fts_rows(db, kSevenQuoted);
    ASSERT_EQ(before.size(), 21u);

    // Capping the page count at the current size means the file cannot grow, so the rebuild fails
    // once it needs more space than the dropped table frees.
    const std::string pages = scalar(db, "PRAGMA page_count");
    db.exec("PRAGMA max_page_count = " + pages);
    try {
      run_migrations(db);
      ADD_FAILURE() << "the rebuild found room it should not have";
    } catch (const DbError& e) {
      // SQLITE_FULL as the primary code shows the failure came from the page cap and not from the
      // SQL.
      EXPECT_EQ(e.primary_code(), SQLITE_FULL) << e.what();
    }
    // After the failure the table still lacks tags and holds every row with the same values, so
    // the rebuild was undone as a whole.
    EXPECT_EQ(columns_of(db, "documents_fts"),
              "document_id filename ocr_text summary extracted_names extracted_emails "
              "document_type");
    EXPECT_EQ(quoted_fts_rows(db, kSevenQuoted), before);
  }

  // The page cap belonged to the closed connection, so this run has room and the rebuild
  // completes.
  Db db = migrate();
  EXPECT_EQ(quoted_fts_rows(db, "document_id").size(), before.size());
  // A small document's tags are its single JSON string.
  EXPECT_EQ(scalar(db, "SELECT tags FROM documents_fts WHERE document_id = 'd7'"), "t7");
  // The big document's tags must equal its 2000 strings joined with spaces; the engine reports
  // true as "1".
  EXPECT_EQ(scalar(db, R"(SELECT tags = (SELECT group_concat(value, ' ') FROM documents,
                                           json_each(documents.auto_tags) WHERE documents.id = 'big')
                          FROM documents_fts WHERE document_id = 'big')"),
            "1");
}

}  // namespace
}  // namespace kestrova::db
