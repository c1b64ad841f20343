/*
 * Runs the relation commands through a fixture that is both the gtest fixture and a
 * LibraryCommands, so call, ok and library are used directly. Archives "ann" and "bob" exist
 * before each test. The tests cover payload refusals and their order, create, list and delete, and
 * that the same relation cannot be made twice. A relation to an unknown archive is left to the
 * database's foreign key.
 */
#include "commands/relation_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/library_commands.h"

namespace kestrova::commands {
namespace {

using testing::keys_of;
using testing::LibraryCommands;

class RelationCommands : public ::testing::Test, public LibraryCommands {
 protected:
  RelationCommands() {
    library.add_archive("ann");
    library.add_archive("bob");
  }
};

TEST_F(RelationCommands, PayloadsAreRefusedWithTheFirstMissingMemberInDeclaredOrder) {
  const std::string prefix = "invalid args `payload` for command `create_relation`: ";
  struct Case {
    std::string name;
    Json payload;
    std::string want;
  };
  // Missing members are named in declared order: fromArchiveId, then toArchiveId, then
  // relationType. "no target" has a type but still reports toArchiveId first.
  const Case cases[] = {
      {"empty", Json::object(), "missing field `fromArchiveId`"},
      {"no target",
       {{"fromArchiveId", "ann"}, {"relationType", "x"}},
       "missing field `toArchiveId`"},
      {"no type",
       {{"fromArchiveId", "ann"}, {"toArchiveId", "bob"}},
       "missing field `relationType`"},
      {"numeric label",
       {{"fromArchiveId", "ann"}, {"toArchiveId", "bob"}, {"relationType", "x"}, {"label", 1}},
       "invalid type: integer `1`, expected a string"},
      {"list", Json::array({"ann", "bob", "x"}),
       "invalid type: sequence, expected struct CreateRelationPayload"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = call("create_relation", {{"payload", c.payload}});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, prefix + c.want);
  }
  // No refused payload left a row.
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM archive_relations"), "0");
}

TEST_F(RelationCommands, CreateListAndDeleteByName) {
  const Json spouse = {
      {"fromArchiveId", "ann"}, {"toArchiveId", "bob"}, {"relationType", "spouse"}};
  Json with_null_label = spouse;
  with_null_label["relationType"] = "other";
  with_null_label["label"] = nullptr;
  // An unknown member is ignored, and an explicit null label stays null.
  with_null_label["ignored"] = true;

  const OrderedJson created = ok("create_relation", {{"payload", spouse}});
  EXPECT_EQ(keys_of(created), (std::vector<std::string>{"id", "fromArchiveId", "toArchiveId",
                                                        "relationType", "label"}));
  EXPECT_EQ(created["label"], nullptr);
  EXPECT_EQ(ok("create_relation", {{"payload", with_null_label}})["label"], nullptr);

  const OrderedJson listed = ok("list_relations", Json::object());
  ASSERT_EQ(listed.size(), 2u);
  // The first relation lists first and equals the record create answered.
  EXPECT_EQ(listed[0], created);

  EXPECT_EQ(ok("delete_relation", {{"id", created["id"].get<std::string>()}}), nullptr);
  // Deleting an unknown id answers null, not an error.
  EXPECT_EQ(ok("delete_relation", {{"id", "no-such-id"}}), nullptr);
  EXPECT_EQ(ok("list_relations", Json::object()).size(), 1u);
}

TEST_F(RelationCommands, TheSameRelationTwiceIsRefusedWithASentence) {
  const Json spouse = {
      {"fromArchiveId", "ann"}, {"toArchiveId", "bob"}, {"relationType", "spouse"}};
  const OrderedJson first = ok("create_relation", {{"payload", spouse}});

  const auto again = call("create_relation", {{"payload", spouse}});
  EXPECT_FALSE(again.ok);
  // A duplicate gets its own sentence instead of the engine's constraint text.
  EXPECT_EQ(again.error, "This relation already exists.");
  const OrderedJson listed = ok("list_relations", Json::object());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], first);

  // Another direction or another type is another relation; an unknown
  // archive is still the engine's refusal, not a duplicate.
  Json reverse = spouse;
  reverse["fromArchiveId"] = "bob";
  reverse["toArchiveId"] = "ann";
  Json employer = spouse;
  employer["relationType"] = "employer_employee";
  EXPECT_TRUE(call("create_relation", {{"payload", reverse}}).ok);
  EXPECT_TRUE(call("create_relation", {{"payload", employer}}).ok);
  Json stranger = spouse;
  stranger["toArchiveId"] = "nobody";
  // An unknown target archive fails on the foreign key, with the engine's text unchanged.
  EXPECT_EQ(call("create_relation", {{"payload", stranger}}).error,
            "FOREIGN KEY constraint failed");
}

}  // namespace
}  // namespace kestrova::commands
