/*
 * Covers the archive template queries, using raw SQL rows so that stored text and creation times
 * are under each test's control. list_user_templates reads fields and required_documents back as
 * any JSON value, with text that isn't JSON becoming an empty list. It lists only rows that aren't
 * built in, oldest first. insert_template stores compact JSON with sorted members and answers its
 * inputs. delete_user_template removes only the named user template and ignores built-in and
 * unknown ids.
 */
#include "db/queries/template_queries.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_library.h"

namespace kestrova::db {
namespace {

using testing::TestLibrary;

class Templates : public ::testing::Test {
 protected:
  Db& db() { return library.db(); }

  // A stored row with these column texts, made `created_at` at `when`.
  void add_row(const std::string& id, const std::string& fields, const std::string& required,
               const std::string& when, int built_in = 0) {
    execute(db(),
            "INSERT INTO archive_templates (id, name, type, fields, required_documents, "
            "is_built_in, created_at) VALUES (?1, 'T', 'person', ?2, ?3, ?4, ?5)",
            id, fields, required, built_in, when);
  }

  TestLibrary library;
};

TEST_F(Templates, ANewLibraryHasNone) { EXPECT_TRUE(list_user_templates(db()).empty()); }

TEST_F(Templates, StoredJsonIsReadBackAsAnyValueWithTextThatIsNotJsonAsAnEmptyList) {
  struct Case {
    std::string name;
    std::string stored;
    std::string want;
  };
  // The same text goes into both JSON columns, so each case checks both readers at once. null and
  // a JSON string are kept as they are, and only unparsable text becomes [].
  const Case cases[] = {
      {"list", R"([{"key":"iban","label":"IBAN"}])", R"([{"key":"iban","label":"IBAN"}])"},
      {"object members sorted", R"({"b":1,"a":{"d":2,"c":3}})", R"({"a":{"c":3,"d":2},"b":1})"},
      {"null", "null", "null"},
      {"text", R"("x")", R"("x")"},
      {"not JSON", "fields?", "[]"},
      {"trailing text", "[] x", "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    execute(db(), "DELETE FROM archive_templates");
    add_row("t", c.stored, c.stored, "2024-01-01T00:00:00+00:00");
    const auto all = list_user_templates(db());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].fields.dump(), c.want);
    EXPECT_EQ(all[0].required_documents.dump(), c.want);
  }
}

TEST_F(Templates, InsertStoresCompactJsonAndAnswersTheInputs) {
  const Json fields = Json::parse(R"([{"key":"tax_id","type":"text","required":true}])");
  const Template t = insert_template(db(), NewTemplate{"Client", "company", fields, nullptr});
  // Only the id's length, 36 characters, is fixed here.
  EXPECT_EQ(t.id.size(), 36u);
  // The answer echoes the inputs with object members sorted. A nullptr requiredDocuments becomes
  // JSON null, and isBuiltIn is false.
  EXPECT_EQ(t.to_json().dump(),
            R"({"id":")" + t.id +
                R"(","name":"Client","type":"company","fields":[{"key":"tax_id","required":true,)"
                R"("type":"text"}],"requiredDocuments":null,"isBuiltIn":false})");
  EXPECT_EQ(library.scalar("SELECT fields FROM archive_templates"),
            R"([{"key":"tax_id","required":true,"type":"text"}])");
  // A null input is stored as the text null, not as SQL NULL.
  EXPECT_EQ(library.scalar("SELECT required_documents FROM archive_templates"), "null");
  EXPECT_EQ(library.scalar("SELECT is_built_in FROM archive_templates"), "0");

  const auto all = list_user_templates(db());
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].to_json(), t.to_json());
}

// The built-in row is the oldest, yet it is left out. The two user rows come back by created_at,
// not in insertion order.
TEST_F(Templates, ListsUserRowsOldestFirstAndNamesMayRepeat) {
  add_row("late", "[]", "[]", "2024-05-01T00:00:00+00:00");
  add_row("early", "[]", "[]", "2023-05-01T00:00:00+00:00");
  add_row("builtin", "[]", "[]", "2022-05-01T00:00:00+00:00", 1);
  const auto all = list_user_templates(db());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, "early");
  EXPECT_EQ(all[1].id, "late");
  EXPECT_EQ(all[0].name, all[1].name);
}

TEST_F(Templates, DeleteRemovesOnlyTheNamedUserTemplate) {
  add_row("mine", "[]", "[]", "2024-01-01T00:00:00+00:00");
  add_row("other", "[]", "[]", "2024-01-01T00:00:00+00:00");
  add_row("builtin", "[]", "[]", "2024-01-01T00:00:00+00:00", 1);
  delete_user_template(db(), "mine");
  // Deleting a built-in id by this call is expected to leave it in place.
  delete_user_template(db(), "builtin");
  EXPECT_NO_THROW(delete_user_template(db(), "no-such-id"));
  // The ids are sorted before joining, so the check doesn't depend on row order.
  EXPECT_EQ(library.scalar("SELECT group_concat(id) FROM (SELECT id FROM archive_templates "
                           "ORDER BY id)"),
            "builtin,other");
}

}  // namespace
}  // namespace kestrova::db
