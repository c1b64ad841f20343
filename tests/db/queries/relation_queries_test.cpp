/*
 * Tests the archive relation queries on a library that starts with three archives. It covers what
 * insert_relation stores and refuses: a repeat of from, to and type, or an archive id with no row.
 * It checks that list_live_relations hides relations whose archive is trashed and orders the rest
 * by creation time, and that delete_relation ignores unknown ids.
 */
#include "db/queries/relation_queries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_library.h"

namespace kestrova::db {
namespace {

using testing::TestLibrary;

// A relation with no label.
NewRelation link(const std::string& from, const std::string& to, const std::string& type) {
  return NewRelation{from, to, type, std::nullopt};
}

// The from>to:type of every listed relation, in list order.
std::vector<std::string> listed(const Db& db) {
  std::vector<std::string> out;
  for (const auto& r : list_live_relations(db))
    out.push_back(r.from_archive_id + ">" + r.to_archive_id + ":" + r.relation_type);
  return out;
}

class Relations : public ::testing::Test {
 protected:
  // Every test starts with the archives ann, bob and acme, so relations between them pass the
  // foreign key.
  Relations() {
    for (const char* id : {"ann", "bob", "acme"}) library.add_archive(id);
  }
  Db& db() { return library.db(); }

  TestLibrary library;
};

// Only the triple of from, to and type must be unique. The reversed direction and another type
// between the same two archives are both accepted. The refused repeat must not replace the first
// relation's label.
TEST_F(Relations, TheSameLinkTwiceIsRefusedWhileOtherDirectionsAndTypesAreNew) {
  const Relation first = insert_relation(db(), NewRelation{"ann", "bob", "spouse", "since 2010"});
  try {
    insert_relation(db(), NewRelation{"ann", "bob", "spouse", "again"});
    ADD_FAILURE() << "a repeated relation was stored";
  } catch (const DbError& e) {
    EXPECT_EQ(std::string(e.what()),
              "UNIQUE constraint failed: archive_relations.from_archive_id, "
              "archive_relations.to_archive_id, archive_relations.relation_type");
  }
  insert_relation(db(), link("bob", "ann", "spouse"));
  insert_relation(db(), link("ann", "bob", "other"));

  const auto all = list_live_relations(db());
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].id, first.id);
  EXPECT_EQ(all[0].label, "since 2010");
}

TEST_F(Relations, InsertAnswersTheRowAsStored) {
  const Relation r = insert_relation(db(), link("ann", "ann", "other"));
  // The id comes back as 36 characters.
  EXPECT_EQ(r.id.size(), 36u);
  EXPECT_EQ(r.from_archive_id, "ann");
  EXPECT_EQ(r.to_archive_id, "ann");
  EXPECT_EQ(r.relation_type, "other");
  EXPECT_EQ(r.label, std::nullopt);
  // The JSON uses camelCase keys and writes a missing label as null.
  EXPECT_EQ(r.to_json().dump(), R"({"id":")" + r.id +
                                    R"(","fromArchiveId":"ann","toArchiveId":"ann",)"
                                    R"("relationType":"other","label":null})");
}

TEST_F(Relations, AnArchiveThatIsNoRowFailsTheForeignKey) {
  library.add_archive("gone", "2024-01-01T00:00:00+00:00");
  // Both ends are checked, so an unknown id is refused as the source and as the target.
  for (const auto& [from, to] : {std::pair{"nobody", "ann"}, std::pair{"ann", "nobody"}}) {
    SCOPED_TRACE(std::string(from) + ">" + to);
    try {
      insert_relation(db(), link(from, to, "other"));
      ADD_FAILURE() << "stored a relation to no archive";
    } catch (const DbError& e) {
      EXPECT_STREQ(e.what(), "FOREIGN KEY constraint failed");
    }
  }
  // A trashed archive is still a row.
  EXPECT_NO_THROW(insert_relation(db(), link("ann", "gone", "other")));
}

TEST_F(Relations, AreHiddenWhileAnArchiveIsTrashedAndGoWhenItIsPurged) {
  insert_relation(db(), link("ann", "bob", "spouse"));
  insert_relation(db(), link("acme", "ann", "employer_employee"));
  const std::vector<std::string> both = {"ann>bob:spouse", "acme>ann:employer_employee"};
  ASSERT_EQ(listed(db()), both);

  // Trashing either end hides the relation. Clearing trashed_at brings both back in the same
  // order.
  for (const char* trashed : {"bob", "acme"}) {
    SCOPED_TRACE(trashed);
    execute(db(), "UPDATE archives SET trashed_at = '2024-01-01T00:00:00+00:00' WHERE id = ?1",
            trashed);
    EXPECT_EQ(listed(db()).size(), 1u);
    execute(db(), "UPDATE archives SET trashed_at = NULL WHERE id = ?1", trashed);
    EXPECT_EQ(listed(db()), both);
  }

  // Deleting bob's archive row removes the relation that names bob, and leaves the relation
  // between acme and ann.
  execute(db(), "DELETE FROM archives WHERE id = 'bob'");
  EXPECT_EQ(library.scalar("SELECT COUNT(*) FROM archive_relations"), "1");
}

TEST_F(Relations, AreListedOldestFirst) {
  const std::string late = insert_relation(db(), link("ann", "bob", "spouse")).id;
  const std::string early = insert_relation(db(), link("bob", "acme", "other")).id;
  // The relation inserted second gets an earlier created_at, so being listed first shows the order
  // comes from creation time and not from insertion.
  execute(db(), "UPDATE archive_relations SET created_at = ?1 WHERE id = ?2",
          "2020-01-01T00:00:00+00:00", early);
  const auto all = list_live_relations(db());
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, early);
  EXPECT_EQ(all[1].id, late);
}

TEST_F(Relations, DeleteRemovesOneRelationAndIgnoresUnknownIds) {
  const std::string id = insert_relation(db(), link("ann", "bob", "spouse")).id;
  insert_relation(db(), link("bob", "ann", "spouse"));
  EXPECT_NO_THROW(delete_relation(db(), "no-such-id"));
  delete_relation(db(), id);
  EXPECT_EQ(listed(db()), std::vector<std::string>{"bob>ann:spouse"});
}

}  // namespace
}  // namespace kestrova::db
