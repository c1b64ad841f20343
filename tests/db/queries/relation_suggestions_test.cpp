/*
 * Tests list_relation_suggestions, which pairs archives whose current, read documents share
 * normalised facts. The facts are e-mail addresses, names, id numbers and employers. A fact is
 * ignored if it is too short, malformed or held by more than kMaxArchivesPerFact archives, and the
 * pairs are ranked by strength. The fixture's read() adds a document and stores a reading through
 * update_document_ocr, numbering the documents doc1, doc2 and so on, which some tests use to name
 * a previous version. Each suggestion lists its pair and the facts they share; total counts every
 * pair, while strongest holds at most the limit asked.
 */
#include "db/queries/relation_suggestions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "db/queries/document_queries.h"
#include "db/queries/relation_queries.h"
#include "support/test_library.h"

namespace kestrova::db {
namespace {

using ::testing::AnyOf;
using testing::DocumentOptions;
using testing::TestLibrary;
using ::testing::UnorderedElementsAre;

// "from>to" of each suggestion, strongest first.
std::vector<std::string> pairs_of(const RelationSuggestions& suggestions) {
  std::vector<std::string> out;
  for (const auto& s : suggestions.strongest)
    out.push_back(s.from_archive_id + ">" + s.to_archive_id);
  return out;
}

// "type=value" of each fact a suggestion names.
std::vector<std::string> facts_of(const RelationSuggestion& suggestion) {
  std::vector<std::string> out;
  for (const auto& f : suggestion.shared) out.push_back(f.type + "=" + f.value);
  return out;
}

std::string email(const std::string& value) {
  return R"({"emails":[{"value":")" + value + R"("}]})";
}

// Pads the number to three digits so that ids sort in numeric order. For example, numbered("a", 7)
// gives "a007", which sorts before "a150".
std::string numbered(const char* prefix, int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%03d", prefix, n);
  return text;
}

class SuggestedRelations : public ::testing::Test {
 protected:
  // A document of `archive_id` read with `fields` (JSON), as a reading leaves it.
  void read(const std::string& archive_id, const std::string& fields,
            const std::string& status = "done", const DocumentOptions& options = {}) {
    // Document ids count up across the test: the first read makes doc1, the second doc2.
    const std::string id = "doc" + std::to_string(++documents_);
    library.add_document(archive_id, id, options);
    OcrUpdate reading;
    reading.id = id;
    reading.status = status;
    reading.text = "text";
    reading.fields = fields;
    update_document_ocr(library.db(), reading);
  }

  void archives(std::initializer_list<const char*> ids) {
    for (const char* id : ids) library.add_archive(id);
  }

  RelationSuggestions suggested(int64_t limit = 100) {
    return list_relation_suggestions(library.db(), limit);
  }

  TestLibrary library;
  int documents_ = 0;
};

TEST_F(SuggestedRelations, ASharedEmailPairsTwoArchivesOnceAsADocumentWritesIt) {
  archives({"a", "b"});
  // The two addresses differ in case and in a leading space, but they still match. The second
  // document of a adds no second fact and no second pair.
  read("b", email("Ann@Mail.com"));
  read("a", R"({"emails":[{"value":" ann@mail.com"}],"names":[{"value":"Ann"}]})");
  read("a", email("ann@mail.com"));

  const auto suggestions = suggested();
  EXPECT_EQ(pairs_of(suggestions), std::vector<std::string>{"a>b"});
  ASSERT_EQ(suggestions.strongest.size(), 1u);
  ASSERT_EQ(suggestions.strongest[0].shared.size(), 1u);
  const SharedFact& fact = suggestions.strongest[0].shared[0];
  EXPECT_EQ(fact.type, "email");
  // Either spelling may be the one named, because it comes from one of the documents.
  EXPECT_THAT(fact.value, AnyOf("Ann@Mail.com", "ann@mail.com"));
  EXPECT_EQ(suggestions.total, 1);
}

TEST_F(SuggestedRelations, ArchivesAlreadyRelatedEitherWayAreNotSuggested) {
  archives({"a", "b"});
  read("a", email("ann@mail.com"));
  read("b", email("ann@mail.com"));
  for (const auto& [from, to] : {std::pair{"a", "b"}, std::pair{"b", "a"}}) {
    SCOPED_TRACE(std::string(from) + ">" + to);
    const Relation relation = insert_relation(library.db(), NewRelation{from, to, "other", {}});
    EXPECT_EQ(suggested().total, 0);
    delete_relation(library.db(), relation.id);
  }
  EXPECT_EQ(suggested().total, 1);
}

TEST_F(SuggestedRelations, NamesIdNumbersAndEmployersMatchOnceNormalised) {
  archives({"a", "b"});
  // Extra spaces, letter case and the space inside an id number are ignored. The additional keys
  // Employer_Name and company both count as an employer.
  read("a", R"({"names":[{"value":"Ann  Lee"}],"idNumbers":[{"value":"ab 1234"}],)"
            R"("additional":[{"key":"Employer_Name","label":"","field":{"value":"Acme Ltd"}}]})");
  read("b", R"({"names":[{"value":"ann lee"}],"idNumbers":[{"value":"AB1234"}],)"
            R"("additional":[{"key":"company","label":"","field":{"value":"acme  ltd"}}]})");

  const auto suggestions = suggested();
  ASSERT_EQ(suggestions.strongest.size(), 1u);
  // Each fact named once, as one of the documents writes it.
  EXPECT_THAT(facts_of(suggestions.strongest[0]),
              UnorderedElementsAre(AnyOf("employer=Acme Ltd", "employer=acme  ltd"),
                                   AnyOf("idNumber=ab 1234", "idNumber=AB1234"),
                                   AnyOf("name=Ann  Lee", "name=ann lee")));
}

TEST_F(SuggestedRelations, WhatTellsNoOneApartOrIsNotCurrentAndReadLinksNothing) {
  struct Case {
    const char* name;
    std::string fields;  // the same in both archives' documents
    std::string status = "done";
    DocumentOptions options = {};  // of the first archive's document
    bool archive_trashed = false;  // the first archive
  };
  const Case cases[] = {
      {"an id number of 3 characters", R"({"idNumbers":[{"value":"A 12"}]})"},
      {"an e-mail address without at sign", email("annmail.com")},
      {"a one-letter name", R"({"names":[{"value":" A "}]})"},
      {"an additional field that names no employer",
       R"({"additional":[{"key":"nationality","field":{"value":"French"}}]})"},
      {"a document not read yet", email("pending@mail.com"), "pending"},
      {"a document in the trash",
       email("trashed@mail.com"),
       "done",
       {.trashed_at = "2026-01-01T00:00:00Z"}},
      {"an archive in the trash", email("archived@mail.com"), "done", {}, true},
  };
  int n = 0;
  // Each case uses its own pair of archives and its own values. Because the earlier cases' facts
  // never count, the total stays 0 only if this case also links nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string a = "a" + std::to_string(++n);
    const std::string b = "b" + std::to_string(n);
    library.add_archive(
        a, c.archive_trashed ? std::optional<std::string>("2026-01-01T00:00:00Z") : std::nullopt);
    library.add_archive(b);
    read(a, c.fields, c.status, c.options);
    read(b, c.fields);
    EXPECT_EQ(suggested().total, 0);
  }
}

TEST_F(SuggestedRelations, AnOlderVersionOfADocumentLinksNothing) {
  archives({"a", "b"});
  read("a", email("ann@mail.com"));
  read("b", email("ann@mail.com"));
  // doc3 is a newer version of doc2, the document of b that holds the shared address, so only the
  // newer document's different address counts for b.
  read("b", email("bob@mail.com"), "done", {.previous_version_id = "doc2", .version = 2});
  EXPECT_EQ(suggested().total, 0);
}

TEST_F(SuggestedRelations, AFactHeldByMoreThanTheLimitOfArchivesSuggestsNothing) {
  const std::string employer =
      R"({"additional":[{"key":"employer","label":"","field":{"value":"Acme"}}]})";
  // Adds one more holder each time, up to one more than the limit. While h ≤ kMaxArchivesPerFact,
  // every two holders pair, giving h(h-1)/2 pairs: 4 holders give 6. At h = kMaxArchivesPerFact +
  // 1 the fact links nobody.
  for (int i = 0; i <= kMaxArchivesPerFact; ++i) {
    library.add_archive(numbered("a", i));
    read(numbered("a", i), employer);
    const int64_t holders = i + 1;
    // A limit of 1000 ensures the count is not cut short by the limit.
    EXPECT_EQ(suggested(1000).total,
              holders <= kMaxArchivesPerFact ? holders * (holders - 1) / 2 : 0)
        << holders << " archives";
  }
}

// Facts held by three, four and seven archives weigh 1/2, 1/3 and 1/6: as
// much as one fact of two archives alone. Equal strengths tie whatever the
// order the facts are added up in, and the tie goes by the archives' ids.
TEST_F(SuggestedRelations, PairsOfEqualStrengthTieExactlyAndGoByIds) {
  const std::pair<const char*, std::vector<const char*>> holders_of[] = {
      {"half@mail.com", {"a", "b", "x1"}},
      {"third@mail.com", {"a", "b", "x2", "x3"}},
      {"sixth@mail.com", {"a", "b", "y1", "y2", "y3", "y4", "y5"}},
      {"whole@mail.com", {"p", "q"}},
  };
  archives({"a", "b", "p", "q", "x1", "x2", "x3", "y1", "y2", "y3", "y4", "y5"});
  for (const auto& [address, holders] : holders_of)
    for (const char* archive : holders) read(archive, email(address));

  // Pairs such as a>x1 share weaker facts, so a limit of 2 leaves only a>b and p>q at equal
  // strength. a comes first by id.
  const auto suggestions = suggested(2);
  EXPECT_EQ(pairs_of(suggestions), (std::vector<std::string>{"a>b", "p>q"}));
  ASSERT_EQ(suggestions.strongest.size(), 2u);
  EXPECT_EQ(suggestions.strongest[0].strength, suggestions.strongest[1].strength);
  // The facts are named from the fewest holders to the most: three, then four, then seven.
  EXPECT_EQ(facts_of(suggestions.strongest[0]),
            (std::vector<std::string>{"email=half@mail.com", "email=third@mail.com",
                                      "email=sixth@mail.com"}));
}

// Two thousand documents name one person, held by far more archives than a
// fact may link; groups of ten archives share an employer each, many more
// pairs than are shown; a few pairs share an e-mail address of their own too,
// or an id number with a third archive. The answer holds no more than asked,
// the pairs with the rarest facts first.
TEST_F(SuggestedRelations, AWidelySharedLibraryGivesOnlyTheStrongestUpToTheLimit) {
  constexpr int kArchives = 200;
  constexpr int kGroup = 10;
  for (int i = 0; i < kArchives; ++i) {
    const std::string id = numbered("a", i);
    library.add_archive(id);
    const std::string employer = "Employer " + std::to_string(i / kGroup);
    // Ten documents per archive, so the shared name and employer appear many times over and still
    // count once per pair.
    for (int d = 0; d < 10; ++d)
      read(id, R"({"names":[{"value":"Jean Tremblay"}],"additional":[{"key":"employer",)"
               R"("field":{"value":")" +
                   employer + R"("}}]})");
  }
  // Within their groups of ten, so they share an employer too.
  read("a021", email("own@pair.one"));
  read("a025", email("own@pair.one"));
  read("a102", email("own@pair.two"));
  read("a108", email("own@pair.two"));
  // Across groups, three archives sharing one id number.
  for (const char* id : {"a150", "a170", "a199"}) read(id, R"({"idNumbers":[{"value":"X1234"}]})");

  constexpr int64_t kShown = 40;
  const auto suggestions = suggested(kShown);
  // There are 20 groups of 10 archives, each with 45 pairs inside, so 900 pairs share an employer.
  // The name is held by all 200 archives and links none.
  const int64_t group_pairs = (kArchives / kGroup) * kGroup * (kGroup - 1) / 2;
  // The e-mail pairs are already employer pairs, so they add nothing. The three archives sharing
  // the id number are in three different groups and add 3 new pairs: 903.
  EXPECT_EQ(suggestions.total, group_pairs + 3);
  ASSERT_EQ(suggestions.strongest.size(), static_cast<size_t>(kShown));
  const auto pairs = pairs_of(suggestions);
  EXPECT_EQ(
      std::vector<std::string>(pairs.begin(), pairs.begin() + 5),
      (std::vector<std::string>{"a021>a025", "a102>a108", "a150>a170", "a150>a199", "a170>a199"}));
  EXPECT_EQ(facts_of(suggestions.strongest[0]),
            (std::vector<std::string>{"email=own@pair.one", "employer=Employer 2"}));
  // A fact of two archives weighs 1 and an employer of ten weighs 1/(10 − 1), so a021>a025 has 1 +
  // 1/9.
  EXPECT_DOUBLE_EQ(suggestions.strongest[0].strength, 1.0 + 1.0 / (kGroup - 1));
  // The rest of the 40 shown are pairs that only share an employer.
  for (size_t i = 5; i < suggestions.strongest.size(); ++i) {
    const auto& s = suggestions.strongest[i];
    EXPECT_EQ(s.shared.size(), 1u) << s.from_archive_id << ">" << s.to_archive_id;
    EXPECT_EQ(s.shared[0].type, "employer");
  }
}

}  // namespace
}  // namespace kestrova::db
