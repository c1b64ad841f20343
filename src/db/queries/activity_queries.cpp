/*
 * Reads and writes the activity log and the conflict resolutions with fixed SQL. Each row becomes
 * a struct by column position through the row_to_ helpers, and each struct becomes JSON with
 * camel-case keys. Inserts take a fresh UUID and the current time, and lists read newest first.
 * Only the listing across archives joins archives for a name. Conflict resolutions stay one row
 * per archive and signature through an upsert.
 */
#include "db/queries/activity_queries.h"

#include "db/column_reads.h"
#include "utils/time.h"
#include "utils/uuid.h"

namespace kestrova::db {
namespace {

// The seven stored columns, by position.
ActivityEntry row_to_activity(const Statement& st) {
  ActivityEntry e;
  e.id = read_text(st, 0);
  e.archive_id = read_optional_text(st, 1);
  e.document_id = read_optional_text(st, 2);
  e.kind = read_text(st, 3);
  e.detail = json_value_or(read_text(st, 4), Json::object());
  e.user_id = read_optional_text(st, 5);
  e.created_at = read_text(st, 6);
  return e;
}

// Column 7 is the joined archive name, NULL when the LEFT JOIN finds no archive row. The first
// seven columns are read exactly as row_to_activity reads them.
ActivityEntry row_to_named_activity(const Statement& st) {
  ActivityEntry e = row_to_activity(st);
  e.archive_name = read_optional_text(st, 7);
  return e;
}

ConflictResolution row_to_conflict_resolution(const Statement& st) {
  ConflictResolution r;
  r.id = read_text(st, 0);
  r.archive_id = read_text(st, 1);
  r.signature = read_text(st, 2);
  r.field_type = read_text(st, 3);
  r.decision = read_text(st, 4);
  r.chosen_value = read_optional_text(st, 5);
  r.note = read_optional_text(st, 6);
  r.created_at = read_text(st, 7);
  return r;
}

}  // namespace

OrderedJson ActivityEntry::to_json() const {
  return OrderedJson{
      {"id", id},
      {"archiveId", optional_member(archive_id)},
      {"documentId", optional_member(document_id)},
      {"kind", kind},
      {"detail", OrderedJson(detail)},
      {"userId", optional_member(user_id)},
      {"createdAt", created_at},
      {"archiveName", optional_member(archive_name)},
  };
}

OrderedJson ConflictResolution::to_json() const {
  return OrderedJson{
      {"id", id},
      {"archiveId", archive_id},
      {"signature", signature},
      {"fieldType", field_type},
      {"decision", decision},
      {"chosenValue", optional_member(chosen_value)},
      {"note", optional_member(note)},
      {"createdAt", created_at},
  };
}

void insert_activity(const Db& db, const NewActivity& entry) {
  static constexpr std::string_view kSql = R"(
    INSERT INTO activity_log (id, archive_id, document_id, kind, detail, created_at)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6))";
  execute(db, kSql, new_uuid_v4(), entry.archive_id, entry.document_id, entry.kind,
          entry.detail.value_or("{}"), now_rfc3339());
}

std::vector<ActivityEntry> list_archive_activity(const Db& db, const std::string& archive_id,
                                                 int64_t limit, int64_t offset) {
  static constexpr std::string_view kSql = R"(
    SELECT id, archive_id, document_id, kind, detail, user_id, created_at
    FROM activity_log
    WHERE archive_id = ?1
    ORDER BY created_at DESC
    LIMIT ?2 OFFSET ?3)";
  // Only seven columns are selected, so row_to_activity leaves archive_name empty for every entry
  // of this list.
  return query_all(db, kSql, row_to_activity, archive_id, limit, offset);
}

std::vector<ActivityEntry> list_all_activity(const Db& db, const std::optional<std::string>& kind,
                                             int64_t limit, int64_t offset) {
  // The join ignores trashed_at: a trashed archive still lends its name.
  static const std::string kHead = R"(
    SELECT al.id, al.archive_id, al.document_id, al.kind, al.detail,
      al.user_id, al.created_at, a.name
    FROM activity_log al
    LEFT JOIN archives a ON a.id = al.archive_id)";
  // Both statements are built once, on the first call. With a kind, the kind takes ?1, which
  // shifts limit and offset to ?2 and ?3.
  static const std::string kEveryKind = kHead + " ORDER BY al.created_at DESC LIMIT ?1 OFFSET ?2";
  static const std::string kOneKind =
      kHead + " WHERE al.kind = ?1 ORDER BY al.created_at DESC LIMIT ?2 OFFSET ?3";
  // An absent kind selects every kind. An empty string is a kind like any other and matches only
  // entries whose kind is empty.
  if (!kind) return query_all(db, kEveryKind, row_to_named_activity, limit, offset);
  return query_all(db, kOneKind, row_to_named_activity, *kind, limit, offset);
}

void upsert_conflict_resolution(DbConnection& connection, const ConflictDecision& decision) {
  // One statement against the unique pair, so two resolutions of the same
  // pair never make two rows.
  static constexpr std::string_view kSql = R"(
    INSERT INTO conflict_resolutions
      (id, archive_id, signature, field_type, decision, chosen_value, note, created_at)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)
    ON CONFLICT(archive_id, signature) DO UPDATE SET
      decision = excluded.decision,
      chosen_value = excluded.chosen_value,
      note = excluded.note,
      created_at = excluded.created_at)";
  // On a conflict the row keeps its id and field_type, and the fresh UUID made for the insert is
  // discarded. The name excluded refers to the row that was to be inserted.
  connection.with([&](Db& db) {
    execute(db, kSql, new_uuid_v4(), decision.archive_id, decision.signature, decision.field_type,
            decision.decision, decision.chosen_value, decision.note, now_rfc3339());
  });
}

std::vector<ConflictResolution> list_conflict_resolutions(const Db& db,
                                                          const std::string& archive_id) {
  static constexpr std::string_view kSql = R"(
    SELECT id, archive_id, signature, field_type, decision, chosen_value, note, created_at
    FROM conflict_resolutions WHERE archive_id = ?1 ORDER BY created_at DESC)";
  // Because the upsert rewrites created_at, a pair that is decided again moves to the front of
  // this list.
  return query_all(db, kSql, row_to_conflict_resolution, archive_id);
}

}  // namespace kestrova::db
