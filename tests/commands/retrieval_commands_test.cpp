/*
 * Checks get_rag_context through the LibraryCommands harness. The fixture builds one archive, a,
 * holding seven documents whose OCR text runs from "Tax return 2018" to "Tax return 2024", each
 * indexed for full-text search. The tests check the default and explicit limits, the archive
 * filter, matching on one word of several, the keys and order of a hit, and the wording used to
 * refuse a bad limit.
 */
#include "commands/retrieval_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/queries/fts_queries.h"
#include "support/library_commands.h"

namespace kestrova::commands {
namespace {

using testing::LibraryCommands;

class RetrievalCommand : public ::testing::Test {
 protected:
  RetrievalCommand() {
    auto& library = commands.library;
    library.add_archive("a");
    for (int i = 1; i <= 7; ++i) {
      const std::string id = "d" + std::to_string(i);
      // For i from 1 to 7 the years run 2018 to 2024, so only d2 holds 2019.
      const std::string text = "Tax return " + std::to_string(2017 + i);
      library.add_document("a", id);
      // The text goes into documents as well as the index; the excerpt read back later is this
      // stored text.
      db::execute(library.db(), "UPDATE documents SET ocr_text = ?2 WHERE id = ?1", id, text);
      db::rebuild_document_fts(library.db(), id, text);
    }
  }

  LibraryCommands commands;
};

TEST_F(RetrievalCommand, AnswersAtMostTheLimitFiveWhenAbsent) {
  struct Case {
    std::string name;
    Json args;
    size_t want;
  };
  const Case cases[] = {
      {"absent", {{"query", "tax"}}, 5},
      {"null", {{"query", "tax"}, {"limit", nullptr}}, 5},
      {"beyond five", {{"query", "tax"}, {"limit", 6}}, 6},
      {"zero", {{"query", "tax"}, {"limit", 0}}, 0},
      {"one archive", {{"query", "tax"}, {"limit", 100}, {"archiveId", "a"}}, 7},
      {"another archive", {{"query", "tax"}, {"archiveId", "b"}}, 0},
      {"one word of several", {{"query", "2019 unrelated"}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(commands.ok("get_rag_context", c.args).size(), c.want);
  }
  const auto hit = commands.ok("get_rag_context", {{"query", "2019"}})[0];
  // keys_of keeps the reply's order, so this also checks the key order.
  EXPECT_EQ(testing::keys_of(hit), (std::vector<std::string>{"documentId", "archiveId", "filename",
                                                             "archiveName", "excerpt", "score"}));
  EXPECT_EQ(hit["excerpt"], "Tax return 2019");
}

TEST_F(RetrievalCommand, QueryWithoutWordsAnswersNothing) {
  // Each of these holds no word at all, and each is answered with an empty array rather than an
  // error.
  for (const std::string query : {"", "   ", "\"()[]-- '' **", "\t\n"}) {
    SCOPED_TRACE(query);
    EXPECT_EQ(commands.ok("get_rag_context", {{"query", query}}), OrderedJson::array());
  }
}

TEST_F(RetrievalCommand, LimitMustBeAnUnsigned32BitInteger) {
  struct Case {
    Json limit;
    std::string reason;
  };
  // A negative number, a fraction, and 4294967296, one past the largest unsigned 32-bit value, are
  // each refused with the argument name and the reason.
  const Case cases[] = {
      {-1, "invalid value: integer `-1`, expected u32"},
      {1.5, "invalid type: floating point `1.5`, expected u32"},
      {4294967296, "invalid value: integer `4294967296`, expected u32"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit.dump());
    EXPECT_EQ(commands.call("get_rag_context", {{"query", "tax"}, {"limit", c.limit}}).error,
              "invalid args `limit` for command `get_rag_context`: " + c.reason);
  }
}

}  // namespace
}  // namespace kestrova::commands
