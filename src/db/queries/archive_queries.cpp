/*
 * Stores and reads archives. Inserts and updates write the row and then read it back by id, with
 * fields and tags kept as JSON text. The summary page is computed in one SQL statement.
 * row_to_archive_summary reads its columns by position, and write_json emits them in the same
 * order. Document types arrive as one comma-joined text that split_doc_types breaks up.
 */
#include "db/queries/archive_queries.h"

#include "db/column_reads.h"
#include "utils/records.h"
#include "utils/time.h"
#include "utils/uuid.h"

namespace kestrova::db {
namespace {

std::string fields_column(const std::map<std::string, std::string>& fields) {
  return to_json_column(Json(fields));
}

std::string tags_column(const std::vector<std::string>& tags) { return to_json_column(Json(tags)); }

// A count that is NULL when no row was aggregated reads as 0.
int64_t read_optional_count(const Statement& st, int column) {
  return read_optional_int64(st, column).value_or(0);
}

ArchiveSummary row_to_archive_summary(const Statement& st) {
  ArchiveSummary s;
  s.id = read_text(st, 0);
  s.name = read_text(st, 1);
  s.type = read_text(st, 2);
  s.template_id = read_optional_text(st, 3);
  s.pinned_at = read_optional_text(st, 4);
  s.updated_at = read_text(st, 5);
  s.tags = text_list_or_empty(read_text(st, 6));
  // COUNT(d.id) skips the NULLs of an archive without current documents, so such an archive reads
  // 0 files.
  s.file_count = read_int64(st, 7);
  s.next_expiry = read_optional_text(st, 8);
  s.overdue_count = read_optional_count(st, 9);
  s.expiring_count = read_optional_count(st, 10);
  // group_concat gives NULL when no document joined, and split_doc_types turns that into an empty
  // list.
  s.doc_types = split_doc_types(read_optional_text(st, 11));
  return s;
}

}  // namespace

void ArchiveSummary::write_json(JsonWriter& writer) const {
  writer.begin_object();
  writer.member("id", id);
  writer.member("name", name);
  writer.member("type", type);
  writer.member("templateId", template_id);
  writer.member("pinnedAt", pinned_at);
  writer.member("updatedAt", updated_at);
  writer.member("tags", tags);
  writer.member("fileCount", file_count);
  writer.member("nextExpiry", next_expiry);
  writer.member("overdueCount", overdue_count);
  writer.member("expiringCount", expiring_count);
  writer.member("docTypes", doc_types);
  writer.end_object();
}

OrderedJson ArchiveSummary::to_json() const { return written_value(*this); }

Archive insert_archive(const Db& db, const NewArchive& archive) {
  static constexpr std::string_view kSql = R"(
    INSERT INTO archives (id, name, type, avatar, fields, tags, template_id, created_at, updated_at)
    VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9))";
  const std::string id = new_uuid_v4();
  const std::string now = now_rfc3339();
  // Absent fields and tags are stored as an empty JSON object and an empty array, not NULL.
  // created_at and updated_at take the same instant.
  execute(db, kSql, id, archive.name, archive.type, archive.avatar,
          fields_column(archive.fields.value_or(std::map<std::string, std::string>{})),
          tags_column(archive.tags.value_or(std::vector<std::string>{})), archive.template_id, now,
          now);
  return archive_by_id(db, id);
}

std::vector<Archive> list_live_archives(const Db& db) {
  static const std::string kSql =
      "SELECT " + std::string(kArchiveColumns) +
      " FROM archives WHERE trashed_at IS NULL ORDER BY updated_at DESC";
  return query_all(db, kSql, row_to_archive);
}

std::vector<ArchiveSummary> list_archive_summaries(const Db& db, int64_t limit, int64_t offset) {
  // The page of archives is chosen first, so only its documents are read.
  // The current-document test sits in the join, not in WHERE, so an archive
  // without current documents still yields its row, with zero counts.
  static const std::string kSql = R"(
    WITH page AS (
      SELECT * FROM archives WHERE trashed_at IS NULL
      ORDER BY (pinned_at IS NULL), pinned_at DESC, updated_at DESC
      LIMIT ?1 OFFSET ?2)
    SELECT a.id, a.name, a.type, a.template_id, a.pinned_at, a.updated_at, a.tags,
      COUNT(d.id),
      MIN(CASE WHEN d.expiry_date >= ?3 THEN d.expiry_date END),
      SUM(CASE WHEN d.expiry_date IS NOT NULL AND d.expiry_date < ?3 THEN 1 ELSE 0 END),
      SUM(CASE WHEN d.expiry_date >= ?3 AND d.expiry_date <= ?4 THEN 1 ELSE 0 END),
      group_concat(DISTINCT d.document_type)
    FROM page a
    LEFT JOIN archive_documents ad ON ad.archive_id = a.id
    LEFT JOIN documents d ON d.id = ad.document_id AND )" +
                                  std::string(kCurrentDocumentCondition) + R"(
    GROUP BY a.id
    ORDER BY (a.pinned_at IS NULL), a.pinned_at DESC, a.updated_at DESC)";
  // Today and the 90-day horizon are read once: the engine evaluates a date
  // function on every joined row, which doubled the time of a page of 500.
  const auto [today, horizon] = query_one(
      db, "SELECT date('now','localtime'), date('now','localtime','+90 days')",
      [](const Statement& st) { return std::pair{read_text(st, 0), read_text(st, 1)}; });
  // Binds ?1 limit, ?2 offset, ?3 today and ?4 the date ninety days on. Pinned archives come
  // first, because (pinned_at IS NULL) sorts 0 before 1, with the newest pin first and then by
  // updated_at. For example, documents expiring yesterday, in 10 days and in 200 days give an
  // overdue count of 1, an expiring count of 1, and a next expiry 10 days on. The outer ORDER BY
  // repeats the page's order because grouping keeps no order.
  return query_all(db, kSql, row_to_archive_summary, limit, offset, today, horizon);
}

void set_archive_pinned(const Db& db, const std::string& id, bool pinned) {
  if (pinned) {
    // Pinning an archive that is already pinned stamps it again, moving it to the front of the
    // pinned ones. Neither branch touches updated_at.
    execute(db, "UPDATE archives SET pinned_at = ?1 WHERE id = ?2", now_rfc3339(), id);
  } else {
    execute(db, "UPDATE archives SET pinned_at = NULL WHERE id = ?1", id);
  }
}

Archive update_archive(const Db& db, const std::string& id, const ArchiveChanges& changes) {
  const std::string now = now_rfc3339();
  // Each given change is its own UPDATE, and all of them use the same time. With no change given,
  // nothing is written and the stored archive is read back.
  if (changes.name) {
    execute(db, "UPDATE archives SET name = ?1, updated_at = ?2 WHERE id = ?3", *changes.name, now,
            id);
  }
  if (changes.avatar) {
    execute(db, "UPDATE archives SET avatar = ?1, updated_at = ?2 WHERE id = ?3", *changes.avatar,
            now, id);
  }
  if (changes.fields) {
    execute(db, "UPDATE archives SET fields = ?1, updated_at = ?2 WHERE id = ?3",
            fields_column(*changes.fields), now, id);
  }
  if (changes.tags) {
    execute(db, "UPDATE archives SET tags = ?1, updated_at = ?2 WHERE id = ?3",
            tags_column(*changes.tags), now, id);
  }
  return archive_by_id(db, id);
}

std::vector<std::string> split_doc_types(const std::optional<std::string>& joined) {
  std::vector<std::string> types;
  if (!joined) return types;
  std::string_view rest = *joined;
  for (;;) {
    // Empty pieces are dropped: "contract,,invoice," gives contract and invoice. Once no comma is
    // left, the whole rest is the last piece.
    const auto comma = rest.find(',');
    const auto piece = rest.substr(0, comma);
    if (!piece.empty()) types.emplace_back(piece);
    if (comma == std::string_view::npos) return types;
    rest.remove_prefix(comma + 1);
  }
}

}  // namespace kestrova::db
