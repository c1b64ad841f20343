/*
 * Tests that RelationSuggestionsCache answers again from memory until something could change the
 * suggestions. Archives a and b each have a read document that shares one e-mail address, and c
 * has a document that is not read yet. The first get gives a>b. After each change, FactReads
 * watches whether the next get prepares a statement that reads document_field_values, which shows
 * the answer was computed again.
 */
#include "db/queries/relation_suggestions_cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/queries/document_queries.h"
#include "support/test_library.h"

namespace kestrova::db {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::TestLibrary;

// Whether statements prepared on the connection while it is watched read the
// index of field values: the suggestions were read again, not remembered.
class FactReads {
 public:
  // Installs an SQLite authorizer on the connection. SQLite calls it while statements are being
  // prepared, so it sees which tables each statement reads.
  explicit FactReads(const Db& db) : db_(db) {
    sqlite3_set_authorizer(db_.handle(), &FactReads::seen, this);
  }
  // Removes the authorizer so that later statements do not call back into a destroyed object.
  ~FactReads() { sqlite3_set_authorizer(db_.handle(), nullptr, nullptr); }
  // Copying is deleted because the installed callback holds this object's address.
  FactReads(const FactReads&) = delete;
  FactReads& operator=(const FactReads&) = delete;

  bool any() const { return any_; }

 private:
  // Flags any read of document_field_values. Returning SQLITE_OK for every action lets all
  // statements prepare as usual.
  static int seen(void* self, int action, const char* table, const char*, const char*,
                  const char*) {
    if (action == SQLITE_READ && table && std::string_view(table) == "document_field_values")
      static_cast<FactReads*>(self)->any_ = true;
    return SQLITE_OK;
  }

  const Db& db_;
  bool any_ = false;
};

std::vector<std::string> pairs_of(const RelationSuggestions& suggestions) {
  std::vector<std::string> out;
  for (const auto& s : suggestions.strongest)
    out.push_back(s.from_archive_id + ">" + s.to_archive_id);
  return out;
}

// Marks the document read, its one fact the e-mail address every archive's
// documents share.
void read_shared_email(const Db& db, const std::string& document_id) {
  OcrUpdate reading;
  reading.id = document_id;
  reading.status = "done";
  reading.text = "text";
  reading.fields = R"({"emails":[{"value":"ann@mail.com"}]})";
  update_document_ocr(db, reading);
}

TEST(RelationSuggestionsCache, GivesTheLastAnswerUntilTheLibraryChangesOrIsOpenedAgain) {
  struct Case {
    std::string_view name;
    // Runs after the first answer is cached and before the watch begins, so its own reads do not
    // count.
    std::function<void(TestLibrary&)> between;  // after the first answer
    // The limit for the second get. The first get always uses 10.
    int64_t limit;
    bool read_again;
    std::vector<std::string> want;
  };
  const std::vector<std::string> before = {"a>b"};
  const std::vector<std::string> with_c = {"a>b", "a>c", "b>c"};
  const std::vector<Case> cases = {
      {"nothing changed", [](TestLibrary&) {}, 10, false, before},
      {"a document read through the same connection",
       [](TestLibrary& library) { read_shared_email(library.db(), "c1"); }, 10, true, with_c},
      {"a document read through another connection",
       [](TestLibrary& library) { read_shared_email(library.open_connection(), "c1"); }, 10, true,
       with_c},
      {"the library opened again",
       [](TestLibrary& library) { library.db() = library.open_connection(); }, 10, true, before},
      {"another limit", [](TestLibrary&) {}, 1, true, before},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestLibrary library;
    for (const char* id : {"a", "b", "c"}) library.add_archive(id);
    library.add_document("a", "a1");
    library.add_document("b", "b1");
    library.add_document("c", "c1");  // not read yet, so it holds no fact
    read_shared_email(library.db(), "a1");
    read_shared_email(library.db(), "b1");
    RelationSuggestionsCache cache;
    // Fills the cache. Only a and b hold the shared fact at this point.
    ASSERT_THAT(pairs_of(cache.get(library.db(), 10)), ElementsAre("a>b"));

    c.between(library);
    // The watch starts after the change, so it sees only what the second get prepares.
    const FactReads reads(library.db());
    const RelationSuggestions answer = cache.get(library.db(), c.limit);
    EXPECT_EQ(reads.any(), c.read_again);
    EXPECT_THAT(pairs_of(answer), ElementsAreArray(c.want));
  }
}

}  // namespace
}  // namespace kestrova::db
