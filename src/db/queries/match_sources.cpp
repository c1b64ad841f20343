/*
 * Registers an FTS5 auxiliary function that answers, for each hit of a MATCH query, a bitmask of
 * the columns holding phrase instances, and turns such masks into named source groups for
 * documents and archives. register_matched_columns gets the fts5_api through SQLite's
 * pointer-binding query, creates the function with forget_connection as its destroy callback, and
 * records the connection handle in a mutex-guarded set. When FTS5 drops the function at close, the
 * callback erases the handle, so a later connection at the same address registers again.
 * sources_in maps a mask to labels in the order of the group table, not in the order of the bits.
 */
#include "db/queries/match_sources.h"

#include <memory>
#include <mutex>
#include <unordered_set>

namespace kestrova::db {

namespace {

// Valid only for columns 0 to 63; matched_columns skips any higher column before calling it.
constexpr uint64_t bit(int column) { return uint64_t{1} << column; }

struct SourceGroup {
  uint64_t columns;
  const char* source;
};

// documents_fts: document_id, filename, ocr_text, summary, extracted_names,
// extracted_emails, document_type, tags. Listed in the order a hit names them.
constexpr SourceGroup kDocumentGroups[] = {
    {bit(1), "filename"},
    {bit(3) | bit(4) | bit(5) | bit(6), "field"},
    {bit(7), "tag"},
    {bit(2), "ocr"},
};
// archives_fts: archive_id, name, tags_text, fields_text.
constexpr SourceGroup kArchiveGroups[] = {
    {bit(1) | bit(3), "field"},
    {bit(2), "tag"},
};

template <size_t N>
std::vector<std::string> sources_in(uint64_t mask, const SourceGroup (&groups)[N]) {
  std::vector<std::string> sources;
  // Labels follow the table order, so mask bit(2) | bit(7) for documents gives ["tag", "ocr"].
  for (const auto& group : groups)
    if (mask & group.columns) sources.emplace_back(group.source);
  // A mask that meets no group, such as 0 or 1 (bit 0 is the id column, in no group), still
  // answers ["field"].
  if (sources.empty()) sources.emplace_back("field");
  return sources;
}

void matched_columns(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* result,
                     int /*argument_count*/, sqlite3_value** /*arguments*/) {
  int instances = 0;
  int rc = api->xInstCount(fts, &instances);
  uint64_t mask = 0;
  for (int i = 0; rc == SQLITE_OK && i < instances; ++i) {
    int phrase = 0, column = 0, offset = 0;
    rc = api->xInst(fts, i, &phrase, &column, &offset);
    if (rc == SQLITE_OK && column < 64) mask |= bit(column);
  }
  // The loop stops at the first failed FTS5 call, and that error code becomes the SQL result; bit
  // 63 set makes the int64 negative.
  if (rc != SQLITE_OK) return sqlite3_result_error_code(result, rc);
  sqlite3_result_int64(result, static_cast<int64_t>(mask));
}

// Connections that have the function. FTS5 drops its functions when the
// connection closes, and tells us, so a handle reused later is not mistaken.
std::mutex registered_mutex;
std::unordered_set<sqlite3*> registered;

void forget_connection(void* handle) {
  std::lock_guard lock(registered_mutex);
  registered.erase(static_cast<sqlite3*>(handle));
}

fts5_api* fts5_of(const Db& db) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db.handle(), "SELECT fts5(?1)", -1, &raw, nullptr) != SQLITE_OK)
    db.throw_last_error();
  const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(raw,
                                                                             &sqlite3_finalize);
  fts5_api* api = nullptr;
  // FTS5 writes its API pointer through the bound address when the statement steps; the step's own
  // result is not read, and a null api is what signals failure.
  sqlite3_bind_pointer(raw, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  sqlite3_step(raw);
  if (!api) throw DbError(SQLITE_ERROR, "no fts5 module");
  return api;
}

}  // namespace

void register_matched_columns(const Db& db) {
  sqlite3* handle = db.handle();
  {
    std::lock_guard lock(registered_mutex);
    if (registered.contains(handle)) return;
  }
  fts5_api* api = fts5_of(db);
  // The handle is the function's user data, and forget_connection receives it back when FTS5
  // destroys the function.
  const int rc = api->xCreateFunction(api, std::string(kMatchedColumns).c_str(), handle,
                                      &matched_columns, &forget_connection);
  if (rc != SQLITE_OK) throw DbError(rc, sqlite3_errstr(rc));
  std::lock_guard lock(registered_mutex);
  registered.insert(handle);
}

std::vector<std::string> document_match_sources(uint64_t mask) {
  return sources_in(mask, kDocumentGroups);
}

std::vector<std::string> archive_match_sources(uint64_t mask) {
  return sources_in(mask, kArchiveGroups);
}

}  // namespace kestrova::db
