#pragma once
// Named settings the user recalls later: saved searches (a query and a JSON
// filter value) and saved views (a page and a configuration text that only
// the page reads). Nothing is validated or looked inside; names may repeat.
// The caller holds the database lock; each statement commits by itself.
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "utils/json_columns.h"

namespace kestrova::db {

struct SavedSearch {
  std::string id;
  std::string name;
  std::string query;
  Json filters;  // the stored text parsed; {} when it is not JSON
  std::string created_at;

  OrderedJson to_json() const;
};

struct SavedView {
  std::string id;
  std::string name;
  std::string page;
  std::string config;  // stored and answered as text, never parsed
  std::string created_at;

  OrderedJson to_json() const;
};

struct NewSavedSearch {
  std::string name;
  std::string query;
  Json filters;  // null included
};

struct NewSavedView {
  std::string name;
  std::string page;
  std::string config;
};

// Stores the search with `filters` as compact JSON text and answers it built
// from the inputs (the row is not read back).
SavedSearch insert_saved_search(const Db& db, const NewSavedSearch& search);

// Every saved search, newest first. Throws DbError.
std::vector<SavedSearch> list_saved_searches(const Db& db);

void delete_saved_search(const Db& db, const std::string& id);

// Stores the view with `config` unchanged and answers it built from the inputs.
SavedView insert_saved_view(const Db& db, const NewSavedView& view);

// The views of `page` (exact equality; "" is a page too), or of every page
// when it is absent, oldest first. Throws DbError.
std::vector<SavedView> list_saved_views(const Db& db, const std::optional<std::string>& page);

void delete_saved_view(const Db& db, const std::string& id);

}  // namespace kestrova::db
