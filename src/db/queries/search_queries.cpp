/*
 * Answers keyword searches with two FTS5 statements, one over archives and one over documents,
 * each capped at the limit. Both append into one vector, which is then stably sorted by score.
 * Document rows share a column list and joins with the lookup by id, so read_document_hit reads
 * the first eight columns of either statement. The keyword statement appends snippet, rank and
 * matched columns after those eight. collect_hits absorbs read and step errors for each statement,
 * while preparing and binding still throw to the caller.
 */
#include "db/queries/search_queries.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "db/column_reads.h"
#include "db/queries/document_records.h"
#include "db/queries/match_sources.h"

namespace kestrova::db {

namespace {

// The columns of a document hit, shared by both statements, from column 0:
// the link's archive, then the document. A document without a file date is
// dated by the local calendar day of its upload, so that its date compares
// with "%Y-%m-%d" bounds as a day (a whole timestamp sorts after its own day).
constexpr std::string_view kDocumentHitColumns =
    "ad.archive_id, a.name, a.type, d.id, d.filename, d.file_type, "
    "COALESCE(d.file_date, date(d.uploaded_at, 'localtime')), d.expiry_date";
// Each link of a document to an archive is its own row, so a document in two archives yields two
// hits.
constexpr std::string_view kDocumentHitJoins =
    "JOIN archive_documents ad ON ad.document_id = d.id "
    "JOIN archives a ON a.id = ad.archive_id";
// This must equal the number of columns in kDocumentHitColumns. The keyword statement's snippet,
// rank and matched columns are read at this offset and at the two after it.
constexpr int kDocumentHitColumnCount = 8;

// This reads only the shared columns, so it serves both the keyword rows and the rows of
// find_hits_by_ids. A NULL expiry date stays absent.
SearchHit read_document_hit(const Statement& st) {
  SearchHit hit;
  hit.type = "document";
  hit.archive_id = read_text(st, 0);
  hit.archive_name = read_text(st, 1);
  hit.archive_type = read_text(st, 2);
  hit.document_id = read_text(st, 3);
  hit.document_filename = read_text(st, 4);
  hit.file_type = read_text(st, 5);
  hit.document_date = read_text(st, 6);
  hit.expiry_date = read_optional_text(st, 7);
  return hit;
}

// A rank that read_real cannot read scores 0. A read rank such as -3.5 scores 3.5, so the best
// FTS5 match gets the highest score.
double score_of(const Statement& st, int rank_column) {
  try {
    return std::fabs(read_real(st, rank_column));
  } catch (const DbError&) {
    return 0;
  }
}

// Steps `st` to the end, keeping every row that `read_row` can read. A
// failed step ends the list with the rows read so far.
template <class ReadRow>
void collect_hits(Statement& st, std::vector<SearchHit>& hits, ReadRow read_row) {
  try {
    while (st.step()) {
      try {
        hits.push_back(read_row(st));
      } catch (const DbError&) {
        // A row of unexpected types is left out.
      }
    }
  } catch (const DbError&) {
  }
}

void add_archive_hits(const Db& db, const std::string& fts_query, int64_t limit,
                      std::vector<SearchHit>& hits) {
  // snippet takes column 1 of archives_fts, wraps each match in the two private-use markers, marks
  // cut text with '...' and keeps at most 20 tokens. Trashed archives are left out.
  static const std::string kSql =
      "SELECT a.id, a.name, a.type,"
      " snippet(archives_fts, 1, char(57344), char(57345), '...', 20), rank, " +
      std::string(kMatchedColumns) +
      "(archives_fts)"
      " FROM archives_fts JOIN archives a ON a.id = archives_fts.archive_id"
      " WHERE archives_fts MATCH ?1 AND a.trashed_at IS NULL ORDER BY rank LIMIT ?2";
  // Preparing and binding happen outside collect_hits, so a failure there throws out of
  // find_keyword_hits.
  Statement st(db, kSql);
  st.bind_all(fts_query, limit);
  collect_hits(st, hits, [](const Statement& row) {
    SearchHit hit;
    hit.type = "archive";
    hit.archive_id = read_text(row, 0);
    hit.archive_name = read_text(row, 1);
    hit.archive_type = read_text(row, 2);
    hit.snippet = read_text(row, 3);
    hit.score = score_of(row, 4);
    // Column 5 holds the integer from the matched-columns function, which archive_match_sources
    // turns into source names.
    hit.match_sources = archive_match_sources(row.int64(5));
    return hit;
  });
}

void add_document_hits(const Db& db, const std::string& fts_query, int64_t limit,
                       std::vector<SearchHit>& hits) {
  // The snippet comes from column 2 of documents_fts. The limit counts joined link rows, not
  // distinct documents.
  static const std::string kSql =
      "SELECT " + std::string(kDocumentHitColumns) +
      ", snippet(documents_fts, 2, char(57344), char(57345), '...', 20), rank, " +
      std::string(kMatchedColumns) +
      "(documents_fts)"
      " FROM documents_fts JOIN documents d ON d.id = documents_fts.document_id " +
      std::string(kDocumentHitJoins) + " WHERE documents_fts MATCH ?1 AND (" +
      std::string(kCurrentDocumentCondition) + ") ORDER BY rank LIMIT ?2";
  Statement st(db, kSql);
  st.bind_all(fts_query, limit);
  collect_hits(st, hits, [](const Statement& row) {
    SearchHit hit = read_document_hit(row);
    // Snippet, rank and matched columns follow the eight shared columns, at 8, 9 and 10.
    constexpr int kSnippet = kDocumentHitColumnCount;
    hit.snippet = read_text(row, kSnippet);
    hit.score = score_of(row, kSnippet + 1);
    hit.match_sources = document_match_sources(row.int64(kSnippet + 2));
    return hit;
  });
}

}  // namespace

OrderedJson SearchHit::to_json() const {
  return OrderedJson{
      {"type", type},
      {"archiveId", archive_id},
      {"archiveName", archive_name},
      {"archiveType", archive_type},
      {"documentId", optional_member(document_id)},
      {"documentFilename", optional_member(document_filename)},
      {"fileType", optional_member(file_type)},
      {"documentDate", optional_member(document_date)},
      {"expiryDate", optional_member(expiry_date)},
      {"snippet", snippet},
      {"score", score},
      {"matchSources", OrderedJson(match_sources)},
  };
}

std::vector<SearchHit> find_keyword_hits(const Db& db, const std::string& fts_query,
                                         int64_t limit) {
  // The function named by kMatchedColumns is registered on the connection before either statement
  // is prepared.
  register_matched_columns(db);
  std::vector<SearchHit> hits;
  add_archive_hits(db, fts_query, limit, hits);
  add_document_hits(db, fts_query, limit, hits);
  // stable_sort keeps the earlier order among equal scores. An archive and a document that both
  // score 0 therefore leave the archive first, and hits of one kind keep their rank order.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const SearchHit& a, const SearchHit& b) { return a.score > b.score; });
  return hits;
}

int64_t count_keyword_hits(const Db& db, const std::string& fts_query) {
  // Sums two counts in one statement, with no limit. The document side uses the same joins and
  // condition as the hit statement, so each archive link counts once. ?1 appears twice but is
  // bound once.
  static const std::string kSql =
      "SELECT (SELECT count(*) FROM archives_fts"
      " JOIN archives a ON a.id = archives_fts.archive_id"
      " WHERE archives_fts MATCH ?1 AND a.trashed_at IS NULL)"
      " + (SELECT count(*) FROM documents_fts JOIN documents d ON d.id = "
      "documents_fts.document_id " +
      std::string(kDocumentHitJoins) + " WHERE documents_fts MATCH ?1 AND (" +
      std::string(kCurrentDocumentCondition) + "))";
  return query_one(
      db, kSql, [](const Statement& row) { return row.int64(0); }, fts_query);
}

std::vector<SearchHit> find_hits_by_ids(const Db& db, const std::vector<std::string>& ids) {
  // An empty list returns before any statement is prepared or bound.
  if (ids.empty()) return {};
  // One parameter holds the whole list: the engine takes at most 32,766 parameters.
  static const std::string kSql = "SELECT " + std::string(kDocumentHitColumns) +
                                  " FROM documents d " + std::string(kDocumentHitJoins) +
                                  " WHERE d.id IN (SELECT value FROM json_each(?1)) AND (" +
                                  std::string(kCurrentDocumentCondition) + ")";
  Statement st(db, kSql);
  // The ids travel as one JSON array text, for example ["a","b"], which json_each splits back into
  // rows. A repeated id does not repeat hits, because IN only tests membership.
  st.bind(1, Json(ids).dump());
  std::vector<SearchHit> hits;
  // The rows come in no stated order, and a row that fails to read is skipped.
  collect_hits(st, hits, read_document_hit);
  return hits;
}

}  // namespace kestrova::db
