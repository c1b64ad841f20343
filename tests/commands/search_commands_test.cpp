/*
 * Calls the keyword search commands directly on a DbConnection, with a stop flag as the last
 * argument. The helpers open a second connection to a TestLibrary file, poison a lock, add an
 * archive and a document that match "zephyr", and list an object's keys in order. Poisoned
 * connections prove that empty queries, out-of-bounds queries and an empty id list are answered
 * before the lock is taken. The other tests check the twelve keys of a hit, id lists longer than
 * the engine's parameter limit, the default limit of fifty, and a search ended by a stop flag that
 * is already set.
 */
#include "commands/search_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/queries/fts_queries.h"
#include "support/test_library.h"
#include "utils/errors.h"

namespace kestrova::commands {
namespace {

using testing::TestLibrary;

// Never set, so searches given it run to the end.
const std::atomic<bool> kRunning{false};

// A second connection to the test library's file, behind the shared lock.
db::DbConnection connect(const TestLibrary& library) {
  return db::DbConnection(db::open_db((library.data_dir() / "kestrova.db").string(), std::nullopt));
}

// The logic_error is swallowed here; afterwards every call that takes this lock throws
// PoisonedLock.
void poison(db::DbConnection& db) {
  try {
    db.with([](db::Db&) -> int { throw std::logic_error("fault inside"); });
  } catch (const std::logic_error&) {
  }
}

// An archive and a document of it that both hold the word "zephyr".
void add_zephyr(TestLibrary& library) {
  library.add_archive("zephyr");
  library.add_document("zephyr", "d1");
  db::rebuild_document_fts(library.db(), "d1", "zephyr");
}

// items on an OrderedJson gives the keys in insertion order, so comparing these lists also checks
// the order.
std::vector<std::string> keys_of(const OrderedJson& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(SearchCommands, TextWithoutWordsAnswersEmptyWithoutTheLock) {
  db::DbConnection db;
  poison(db);
  // The ideographic space counts as a blank, and punctuation alone yields no word.
  for (std::string_view query : {"", "  \u3000 ", "?!.,", "\"*():-^~"}) {
    SCOPED_TRACE(query);
    EXPECT_EQ(keyword_search(db, std::string(query), std::nullopt, kRunning), OrderedJson::array());
    EXPECT_EQ(count_keyword_hits(db, std::string(query), kRunning), (OrderedJson{{"total", 0}}));
  }
  EXPECT_EQ(search_hits_by_ids(db, {}), OrderedJson::array());

  // A real word reaches the lock, so each of the three calls now throws.
  EXPECT_THROW(keyword_search(db, "word", std::nullopt, kRunning), PoisonedLock);
  EXPECT_THROW(search_hits_by_ids(db, {"d1"}), PoisonedLock);
  EXPECT_THROW(count_keyword_hits(db, "word", kRunning), PoisonedLock);
}

// Refused before the lock is taken: the poisoned lock is never reached.
TEST(SearchCommands, TextPastTheSearchBoundsIsRefusedWithItsReason) {
  db::DbConnection db;
  poison(db);
  std::string many_words;
  // 50,000 times "ab " is 150,000 bytes, far past the 4096-byte bound.
  for (int i = 0; i < 50'000; ++i) many_words += "ab ";
  struct Case {
    std::string_view name;
    std::string query;
    std::string_view want;
  };
  const Case cases[] = {
      {"50,000 words", many_words, "Search text is too long: at most 4096 bytes"},
      {"50 MB of one word", std::string(50 << 20, 'a'),
       "Search text is too long: at most 4096 bytes"},
      {"short words within the length", many_words.substr(0, 3 * 200),
       "Search has too many words: at most 128"},
      {"ideographs that pair up",
       std::string(300, ' ') +
           [] {
             std::string run;
             for (int i = 0; i < 200; ++i) run += "\u4e2d";
             return run;
           }(),
       "Search has too many words: at most 128"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      keyword_search(db, c.query, std::nullopt, kRunning);
      ADD_FAILURE() << "searched";
    } catch (const CommandError& e) {
      EXPECT_EQ(std::string(e.what()), c.want);
    }
    try {
      count_keyword_hits(db, c.query, kRunning);
      ADD_FAILURE() << "counted";
    } catch (const CommandError& e) {
      EXPECT_EQ(std::string(e.what()), c.want);
    }
  }
}

TEST(SearchCommands, HitsAreWrittenWithTwelveKeysInOrder) {
  TestLibrary library;
  add_zephyr(library);
  db::DbConnection db = connect(library);

  const OrderedJson hits = keyword_search(db, "zephyr", std::nullopt, kRunning);

  // One hit for the archive and one for its document.
  ASSERT_EQ(hits.size(), 2u);
  const std::vector<std::string> keys = {
      "type",     "archiveId",    "archiveName", "archiveType", "documentId", "documentFilename",
      "fileType", "documentDate", "expiryDate",  "snippet",     "score",      "matchSources"};
  for (const auto& hit : hits) EXPECT_EQ(keys_of(hit), keys) << hit.dump();
  // The test does not fix the order of the two hits, so it picks the archive hit by its type.
  const OrderedJson& archive = hits[0]["type"] == "archive" ? hits[0] : hits[1];
  EXPECT_TRUE(archive["documentId"].is_null());
  EXPECT_TRUE(archive["expiryDate"].is_null());
  // Archive hits still carry a floating-point score.
  EXPECT_TRUE(archive["score"].is_number_float());

  const OrderedJson by_id = search_hits_by_ids(db, {"d1"});
  ASSERT_EQ(by_id.size(), 1u);
  EXPECT_EQ(keys_of(by_id[0]), keys);
  // A hit looked up by id has no query, so its match sources are empty.
  EXPECT_EQ(by_id[0]["matchSources"], OrderedJson::array());
}

// The engine binds at most 32,766 parameters to one statement; a longer list
// of ids is still one query.
TEST(SearchCommands, HitsByIdsTakeMoreIdsThanTheEngineTakesParameters) {
  TestLibrary library;
  add_zephyr(library);
  db::DbConnection db = connect(library);
  std::vector<std::string> ids;
  // 40,001 ids in all, past the 32,766 that one statement can bind.
  for (int i = 0; i < 40'000; ++i) ids.push_back("missing-" + std::to_string(i));
  ids.push_back("d1");

  const OrderedJson hits = search_hits_by_ids(db, ids);

  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["documentId"], "d1");
}

TEST(SearchCommands, LimitDefaultsToFiftyOfEachKind) {
  TestLibrary library;
  library.add_archive("a1");
  // The archive id a1 does not hold the word, so all 51 hits are document hits.
  for (int i = 0; i < 51; ++i) {
    const std::string id = "d" + std::to_string(i);
    library.add_document("a1", id);
    db::rebuild_document_fts(library.db(), id, "zephyr");
  }
  db::DbConnection db = connect(library);

  EXPECT_EQ(keyword_search(db, "zephyr", std::nullopt, kRunning).size(), 50u);
  EXPECT_EQ(keyword_search(db, "zephyr", 51, kRunning).size(), 51u);
  // The count ignores the limit and reports all 51.
  EXPECT_EQ(count_keyword_hits(db, "zephyr", kRunning), (OrderedJson{{"total", 51}}))
      << "the count knows of the hits past the limit";
}

// The stop is already set: the search's first statement ends at the first
// look (enough hits that it runs that long), and the hits read so far are not
// passed off as the answer.
TEST(SearchCommands, SearchEndsWithItsTextOnceTheProgramStops) {
  TestLibrary library;
  add_zephyr(library);
  // With d1 and d2 to d30 there are 30 documents, plus the archive, for 31 possible hits.
  for (int i = 2; i <= 30; ++i) {
    const std::string id = "d" + std::to_string(i);
    library.add_document("zephyr", id);
    db::rebuild_document_fts(library.db(), id, "zephyr");
  }
  db::DbConnection db = connect(library);
  // The flag is set before the call, so the search sees it at its first check.
  const std::atomic<bool> stopping{true};

  try {
    keyword_search(db, "zephyr", std::nullopt, stopping);
    FAIL() << "the search answered after the stop";
  } catch (const CommandError& e) {
    EXPECT_EQ(e.what(), std::string(kSearchStoppedText));
  }
  // The watch goes with the search: the next one on the connection runs whole.
  EXPECT_EQ(keyword_search(db, "zephyr", std::nullopt, kRunning).size(), 31u);
}

}  // namespace
}  // namespace kestrova::commands
