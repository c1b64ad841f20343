/*
 * Runs one full-text statement that yields a row for each archive link of every matching current
 * document with extracted text, and turns each row into a RagHit. row_to_rag_hit reads the six
 * columns by their position in that statement, and score_of turns the rank into a score where
 * higher is better.
 */
#include "db/queries/retrieval_queries.h"

#include <cmath>

#include "db/column_reads.h"
#include "db/queries/document_records.h"

namespace kestrova::db {
namespace {

// A rank that is not a number (NULL, text or blob) scores 0 instead of being read. FTS5 ranks are
// negative and more negative is better, so fabs turns -4.2 into 4.2 and -1.0 into 1.0.
double score_of(const Statement& st, int column) {
  const int type = st.column_type(column);
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return 0;
  return std::fabs(st.real(column));
}

// The positions follow the SELECT list of find_rag_hits: id, archive id, archive name, filename,
// excerpt, rank.
RagHit row_to_rag_hit(const Statement& st) {
  RagHit hit;
  hit.document_id = read_text(st, 0);
  hit.archive_id = read_text(st, 1);
  hit.archive_name = read_text(st, 2);
  hit.filename = read_text(st, 3);
  hit.excerpt = read_text(st, 4);
  hit.score = score_of(st, 5);
  return hit;
}

}  // namespace

OrderedJson RagHit::to_json() const {
  return OrderedJson{
      {"documentId", document_id},   {"archiveId", archive_id}, {"filename", filename},
      {"archiveName", archive_name}, {"excerpt", excerpt},      {"score", score},
  };
}

// kSql is static, so the excerpt length and the current-document condition are spliced into the
// text once, at the first call.
std::vector<RagHit> find_rag_hits(const Db& db, const std::string& fts_query, int64_t limit,
                                  const std::optional<std::string>& archive_id) {
  // substr counts characters of text, so a multi-byte character is never cut.
  static const std::string kSql =
      "SELECT d.id, ad.archive_id, a.name, d.filename,"
      " COALESCE(substr(d.ocr_text, 1, " +
      std::to_string(kRagExcerptCharacters) +
      "), ''), rank"
      " FROM documents_fts JOIN documents d ON d.id = documents_fts.document_id"
      " JOIN archive_documents ad ON ad.document_id = d.id"
      " JOIN archives a ON a.id = ad.archive_id"
      " WHERE documents_fts MATCH ?1 AND (?3 IS NULL OR ad.archive_id = ?3)"
      " AND d.ocr_text IS NOT NULL AND (" +
      std::string(kCurrentDocumentCondition) + ") ORDER BY rank LIMIT ?2";
  // ?1 is the query, ?2 the limit and ?3 the archive id. When ?3 is NULL the archive test passes
  // for every link. The limit counts links, so one document in two archives takes two places.
  return query_all(db, kSql, row_to_rag_hit, fts_query, limit, archive_id);
}

}  // namespace kestrova::db
