/*
 * Covers the saved search and saved view queries against a fresh TestLibrary database. Saved
 * searches store their filters as compact JSON with sorted object members. When the stored text
 * isn't JSON, the filters read back as an empty object. Searches list newest first, and deleting
 * an unknown id does nothing. Saved views keep their config as raw text and list oldest first,
 * either for one exact page or for every page when no page is given. The fixture's `view` helper
 * back-dates each view so that ordering never depends on the clock.
 */
#include "db/queries/saved_view_queries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_library.h"

namespace kestrova::db {
namespace {

using testing::TestLibrary;

// Each test gets a new TestLibrary, and db(), view() and view_names() all work on that one
// database.
class SavedSettings : public ::testing::Test {
 protected:
  Db& db() { return library.db(); }

  // Stores a view of `page` and dates it `day` days into a fixed month.
  std::string view(const std::string& name, const std::string& page, int day) {
    // The insert runs first so that the query creates the id; created_at is then overwritten for
    // that id alone.
    const std::string id = insert_saved_view(db(), NewSavedView{name, page, "{}"}).id;
    // %02d zero-pads the day, so day 5 becomes '2024-03-05'. Text order of the dates therefore
    // matches day order, and day 9 sorts before a later day 10.
    execute(db(), "UPDATE saved_views SET created_at = printf('2024-03-%02d', ?1) WHERE id = ?2",
            day, id);
    return id;
  }

  // Keeps the order list_saved_views answers in. A nullopt page asks for views of every page.
  std::vector<std::string> view_names(const std::optional<std::string>& page) {
    std::vector<std::string> names;
    for (const auto& v : list_saved_views(db(), page)) names.push_back(v.name);
    return names;
  }

  TestLibrary library;
};

// The stored column is compared byte for byte. For example, {"type": "lease", "archive": {"z": 1,
// "a": 2}} must be stored as {"archive":{"a":2,"z":1},"type":"lease"}: spaces are dropped and
// members are sorted at every depth. A null filter is stored as the text null, and lists keep
// their order.
TEST_F(SavedSettings, SearchFiltersAreStoredCompactAndListedWithSortedMembers) {
  struct Case {
    std::string name;
    Json filters;
    std::string stored;
  };
  const Case cases[] = {
      {"object", Json::parse(R"({"type": "lease", "archive": {"z": 1, "a": 2}})"),
       R"({"archive":{"a":2,"z":1},"type":"lease"})"},
      {"null", nullptr, "null"},
      {"list", Json::parse(R"([1, "x"])"), R"([1,"x"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the table left by the previous case, so the list holds only this case's row.
    execute(db(), "DELETE FROM saved_searches");
    const SavedSearch answered = insert_saved_search(db(), NewSavedSearch{"S", "rent", c.filters});
    EXPECT_EQ(library.scalar("SELECT filters FROM saved_searches"), c.stored);
    const auto listed = list_saved_searches(db());
    ASSERT_EQ(listed.size(), 1u);
    // The listed row must equal what insert answered, id and creation time included.
    EXPECT_EQ(listed[0].to_json(), answered.to_json());
    EXPECT_EQ(listed[0].filters.dump(), c.stored);
  }
}

// The row is written with raw SQL, bypassing insert_saved_search, so its filters column can hold
// text that isn't JSON.
TEST_F(SavedSettings, SearchFiltersThatAreNotJsonAreListedAsAnEmptyObject) {
  execute(db(),
          "INSERT INTO saved_searches (id, name, query, filters, created_at) "
          "VALUES ('s', 'S', 'q', 'type=lease', '2024-01-01T00:00:00+00:00')");
  const auto listed = list_saved_searches(db());
  ASSERT_EQ(listed.size(), 1u);
  // The list doesn't fail on 'type=lease'; filters becomes {}. The keys serialise in the order id,
  // name, query, filters, createdAt.
  EXPECT_EQ(listed[0].to_json().dump(), R"({"id":"s","name":"S","query":"q","filters":{},)"
                                        R"("createdAt":"2024-01-01T00:00:00+00:00"})");
}

// Both searches are named "Same", which shows that names need not be unique.
TEST_F(SavedSettings, SearchesListNewestFirstAndNamesMayRepeat) {
  const std::string older = insert_saved_search(db(), NewSavedSearch{"Same", "a", nullptr}).id;
  const std::string newer = insert_saved_search(db(), NewSavedSearch{"Same", "b", nullptr}).id;
  // Back-dating the first insert makes it the older one, whatever the clock gave the two inserts.
  execute(db(), "UPDATE saved_searches SET created_at = '2020-01-01T00:00:00+00:00' WHERE id = ?1",
          older);
  const auto listed = list_saved_searches(db());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].id, newer);
  EXPECT_EQ(listed[1].id, older);

  delete_saved_search(db(), older);
  // Deleting an id that doesn't exist is a no-op, not an error.
  EXPECT_NO_THROW(delete_saved_search(db(), "no-such-id"));
  ASSERT_EQ(list_saved_searches(db()).size(), 1u);
}

// "cols=3; {" is not valid JSON. It must come back unchanged and serialise as a plain JSON string.
TEST_F(SavedSettings, ViewConfigIsKeptAsTextEvenWhenItIsNotJson) {
  const SavedView answered = insert_saved_view(db(), NewSavedView{"V", "search", "cols=3; {"});
  const auto listed = list_saved_views(db(), std::nullopt);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].config, "cols=3; {");
  EXPECT_EQ(listed[0].to_json(), answered.to_json());
  EXPECT_EQ(answered.to_json().dump(), R"({"id":")" + answered.id +
                                           R"(","name":"V","page":"search","config":"cols=3; {",)"
                                           R"("createdAt":")" +
                                           answered.created_at + R"("})");
}

// The views are inserted in day order 9, 5, 2, 7, so a list in insertion order would fail.
TEST_F(SavedSettings, ViewsListOldestFirstForOnePageOrEvery) {
  view("late archives", "archives", 9);
  view("search", "search", 5);
  view("early archives", "archives", 2);
  view("no page", "", 7);
  struct Case {
    std::string name;
    std::optional<std::string> page;
    std::vector<std::string> want;
  };
  // With nullopt the views list by day: 2, 5, 7, 9. An empty string is a page of its own and
  // matches only the view stored with page "". Page matching is case-sensitive, so "Search" finds
  // nothing.
  const Case cases[] = {
      {"every page", std::nullopt, {"early archives", "search", "no page", "late archives"}},
      {"archives", "archives", {"early archives", "late archives"}},
      {"empty page", "", {"no page"}},
      {"other case", "Search", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(view_names(c.page), c.want);
  }
}

// The two views share a name and a page, so only the id tells the delete which one to remove.
TEST_F(SavedSettings, DeletingAViewRemovesOnlyThatOne) {
  const std::string gone = view("Same", "archives", 1);
  view("Same", "archives", 2);
  delete_saved_view(db(), gone);
  EXPECT_NO_THROW(delete_saved_view(db(), "no-such-id"));
  const auto listed = list_saved_views(db(), "archives");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_NE(listed[0].id, gone);
}

}  // namespace
}  // namespace kestrova::db
