/*
 * Stores, lists and deletes saved searches and saved views, with one statement per call. Each
 * insert makes a fresh UUID and an RFC 3339 creation time and answers the value it built. Rows
 * read back are mapped by their position in each SELECT list. A search's filters pass through JSON
 * text both ways, while a view's config stays text throughout.
 */
#include "db/queries/saved_view_queries.h"

#include "db/column_reads.h"
#include "utils/time.h"
#include "utils/uuid.h"

namespace kestrova::db {
namespace {

// The positions follow list_saved_searches: id, name, query, filters, created_at. Only the filters
// column is parsed.
SavedSearch row_to_saved_search(const Statement& st) {
  return SavedSearch{read_text(st, 0), read_text(st, 1), read_text(st, 2),
                     json_value_or(read_text(st, 3), Json::object()), read_text(st, 4)};
}

// All five columns are read as text in the order of the SELECT lists in list_saved_views.
SavedView row_to_saved_view(const Statement& st) {
  return SavedView{read_text(st, 0), read_text(st, 1), read_text(st, 2), read_text(st, 3),
                   read_text(st, 4)};
}

}  // namespace

OrderedJson SavedSearch::to_json() const {
  return OrderedJson{
      {"id", id},
      {"name", name},
      {"query", query},
      {"filters", OrderedJson(filters)},
      {"createdAt", created_at},
  };
}

OrderedJson SavedView::to_json() const {
  return OrderedJson{
      {"id", id}, {"name", name}, {"page", page}, {"config", config}, {"createdAt", created_at},
  };
}

SavedSearch insert_saved_search(const Db& db, const NewSavedSearch& search) {
  static constexpr std::string_view kSql = R"(
    INSERT INTO saved_searches (id, name, query, filters, created_at)
    VALUES (?1, ?2, ?3, ?4, ?5))";
  // The answer is built before the insert, so its id and created_at are the same texts that the
  // row stores. If execute throws, nothing is returned.
  SavedSearch saved{new_uuid_v4(), search.name, search.query, search.filters, now_rfc3339()};
  // Filters go in as JSON text, so a null filter value is stored as the text null and not as SQL
  // NULL.
  execute(db, kSql, saved.id, saved.name, saved.query, to_json_column(saved.filters),
          saved.created_at);
  return saved;
}

std::vector<SavedSearch> list_saved_searches(const Db& db) {
  static constexpr std::string_view kSql = R"(
    SELECT id, name, query, filters, created_at
    FROM saved_searches
    ORDER BY created_at DESC)";
  return query_all(db, kSql, row_to_saved_search);
}

void delete_saved_search(const Db& db, const std::string& id) {
  execute(db, "DELETE FROM saved_searches WHERE id = ?1", id);
}

SavedView insert_saved_view(const Db& db, const NewSavedView& view) {
  static constexpr std::string_view kSql =
      "INSERT INTO saved_views (id, name, page, config, created_at) VALUES (?1,?2,?3,?4,?5)";
  SavedView saved{new_uuid_v4(), view.name, view.page, view.config, now_rfc3339()};
  // config is bound as it came, with no JSON conversion, unlike a search's filters.
  execute(db, kSql, saved.id, saved.name, saved.page, saved.config, saved.created_at);
  return saved;
}

std::vector<SavedView> list_saved_views(const Db& db, const std::optional<std::string>& page) {
  static constexpr std::string_view kEveryPage =
      "SELECT id, name, page, config, created_at FROM saved_views ORDER BY created_at ASC";
  static constexpr std::string_view kOnePage =
      "SELECT id, name, page, config, created_at FROM saved_views "
      "WHERE page = ?1 ORDER BY created_at ASC";
  // Two fixed statements, rather than a NULL test inside one, keep an empty page distinct from no
  // page: "" selects only the views whose page is "".
  if (!page) return query_all(db, kEveryPage, row_to_saved_view);
  return query_all(db, kOnePage, row_to_saved_view, *page);
}

void delete_saved_view(const Db& db, const std::string& id) {
  execute(db, "DELETE FROM saved_views WHERE id = ?1", id);
}

}  // namespace kestrova::db
