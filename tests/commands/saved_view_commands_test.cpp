/*
 * Checks the saved search and saved view commands through the LibraryCommands harness. Two payload
 * tables send each JSON payload to a create command and expect either success or the exact reason
 * after the argument prefix; a list call then counts how many were stored. The last test creates
 * one record of each kind, compares it with the listed copy, filters views by page, and deletes
 * both.
 */
#include "commands/saved_view_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/library_commands.h"

namespace kestrova::commands {
namespace {

using testing::keys_of;
using testing::LibraryCommands;

// Inheriting from LibraryCommands too makes call and ok plain members inside each test.
class SavedViewCommands : public ::testing::Test, public LibraryCommands {};

struct PayloadCase {
  std::string name;
  Json payload;
  std::string want;  // the reason after the argument prefix; "" when the payload reads
};

TEST_F(SavedViewCommands, SearchPayloadsAreObjectsOrTriples) {
  const PayloadCase cases[] = {
      {"object", {{"name", "N"}, {"query", "q"}, {"filters", {{"b", 1}, {"a", 2}}}}, ""},
      {"null filters", {{"name", "N"}, {"query", "q"}, {"filters", nullptr}, {"x", 1}}, ""},
      {"triple", Json::array({"N", "q", {{"type", "lease"}}}), ""},
      {"no filters", {{"name", "N"}, {"query", "q"}}, "missing field `filters`"},
      {"nothing", Json::object(), "missing field `name`"},
      {"numeric query",
       {{"name", "N"}, {"query", 1}, {"filters", nullptr}},
       "invalid type: integer `1`, expected a string"},
      {"short triple", Json::array({"N", "q"}),
       "invalid length 2, expected struct CreateSavedSearchPayload with 3 elements"},
      {"long triple", Json::array({"N", "q", nullptr, 4}),
       "invalid length 4, expected fewer elements in array"},
      {"text", "N", "invalid type: string \"N\", expected struct CreateSavedSearchPayload"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = call("create_saved_search", {{"payload", c.payload}});
    EXPECT_EQ(result.ok, c.want.empty());
    if (!c.want.empty()) {
      EXPECT_EQ(result.error,
                "invalid args `payload` for command `create_saved_search`: " + c.want);
    }
  }
  // Three payloads were accepted above: the object, the null filters and the triple. So exactly
  // three searches are stored.
  EXPECT_EQ(ok("list_saved_searches", Json::object()).size(), 3u);
}

TEST_F(SavedViewCommands, ViewPayloadsAreObjectsOrTriplesWithConfigAsText) {
  const PayloadCase cases[] = {
      {"object", {{"name", "N"}, {"page", "archives"}, {"config", "{\"cols\":3}"}}, ""},
      {"triple", Json::array({"N", "search", "not json"}), ""},
      {"config object",
       {{"name", "N"}, {"page", "search"}, {"config", {{"cols", 3}}}},
       "invalid type: map, expected a string"},
      {"no page", {{"name", "N"}, {"config", "{}"}}, "missing field `page`"},
      {"short triple", Json::array({"N"}),
       "invalid length 1, expected struct CreateSavedViewPayload with 3 elements"},
      {"number", 3, "invalid type: integer `3`, expected struct CreateSavedViewPayload"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = call("create_saved_view", {{"payload", c.payload}});
    EXPECT_EQ(result.ok, c.want.empty());
    if (!c.want.empty()) {
      EXPECT_EQ(result.error, "invalid args `payload` for command `create_saved_view`: " + c.want);
    }
  }
  // Two accepted payloads, so two views.
  EXPECT_EQ(ok("list_saved_views", Json::object()).size(), 2u);
}

TEST_F(SavedViewCommands, CreatedRecordsAreAnsweredAsListed) {
  const OrderedJson search =
      ok("create_saved_search", {{"payload",
                                  {{"name", "Rent"},
                                   {"query", "rent"},
                                   {"filters", {{"z", 1}, {"a", {{"y", 2}, {"b", 3}}}}}}}});
  EXPECT_EQ(keys_of(search),
            (std::vector<std::string>{"id", "name", "query", "filters", "createdAt"}));
  // The filters come back with their keys sorted at every level: z, a(y, b) become a(b, y), z.
  EXPECT_EQ(search["filters"].dump(), R"({"a":{"b":3,"y":2},"z":1})");
  // The listed record equals the one the create call answered, key order included.
  EXPECT_EQ(ok("list_saved_searches", Json::object())[0], search);

  const OrderedJson view =
      ok("create_saved_view",
         {{"payload", {{"name", "Mine"}, {"page", "archives"}, {"config", R"({"z":1,"a":2})"}}}});
  EXPECT_EQ(keys_of(view), (std::vector<std::string>{"id", "name", "page", "config", "createdAt"}));
  // Being text, config keeps its keys in the order sent.
  EXPECT_EQ(view["config"], R"({"z":1,"a":2})");
  EXPECT_EQ(ok("list_saved_views", {{"page", "archives"}})[0], view);
  // A null page lists every view, while an empty page filters to pages named "" and finds none.
  EXPECT_EQ(ok("list_saved_views", {{"page", nullptr}}).size(), 1u);
  EXPECT_EQ(ok("list_saved_views", {{"page", ""}}), OrderedJson::array());

  EXPECT_EQ(ok("delete_saved_view", {{"id", view["id"].get<std::string>()}}), nullptr);
  EXPECT_EQ(ok("delete_saved_search", {{"id", search["id"].get<std::string>()}}), nullptr);
  // Deleting an id that does not exist still answers null rather than an error.
  EXPECT_EQ(ok("delete_saved_search", {{"id", "no-such-id"}}), nullptr);
  EXPECT_EQ(ok("list_saved_views", Json::object()), OrderedJson::array());
  EXPECT_EQ(ok("list_saved_searches", Json::object()), OrderedJson::array());
}

}  // namespace
}  // namespace kestrova::commands
