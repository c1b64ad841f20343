/*
 * Tests tokenized_for_full_text, which follows each run of ideographs with its single characters
 * and its adjacent pairs. An in-memory SQLite FTS5 table then shows that build_fts_query finds
 * Chinese words in tokenized text but not in the same text left whole.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "db/queries/fts_query_builder.h"
#include "db/sqlite.h"
#include "sidecar/extract/han_tokens.h"

namespace kestrova::sidecar {
namespace {

TEST(TokenizedForFullText, FollowsEachIdeographRunWithItsCharactersAndPairs) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view want;
  };
  // A run of n ideographs is followed by its n characters and, from three on, its n−1 pairs: 合同书
  // gives "合同书 合 同 书 合同 同书". For two characters the only pair is the run itself, so it is not
  // repeated. Latin letters, digits, kana and punctuation end a run and are set apart by spaces.
  // Ideographs outside the ranges covered by the query builder pass through whole.
  const Case cases[] = {
      {"empty", "", ""},
      {"text without ideographs is unchanged", "Facture n° 42, échéance\nle 3 mai",
       "Facture n° 42, échéance\nle 3 mai"},
      {"run of one", "合", "合"},
      {"run of two adds its characters", "合同", "合同 合 同"},
      {"run of three adds characters and pairs", "合同书", "合同书 合 同 书 合同 同书"},
      {"runs set apart from Latin and digits", "ABC合同2024", "ABC 合同 合 同 2024"},
      {"white space around a run is kept", "甲 乙方", "甲 乙方 乙 方"},
      {"punctuation ends a run", "合同。协议", "合同 合 同 。 协议 协 议"},
      {"kana is no ideograph", "東京タワー", "東京 東 京 タワー"},
      {"ideographs beyond the query's ranges stay whole", "𠀀𠀁𠀂", "𠀀𠀁𠀂"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tokenized_for_full_text(c.text), c.want);
  }
}

// The index as the library builds it, with one document row.
class ChineseIndex : public ::testing::Test {
 protected:
  // A fresh table for each test, with the same unicode61 tokenizer options used for the real
  // index.
  void SetUp() override {
    db_.exec(
        "CREATE VIRTUAL TABLE docs USING fts5(body, tokenize = 'unicode61 remove_diacritics 2')");
  }

  void index(const std::string& body) {
    db::execute(db_, "INSERT INTO docs (body) VALUES (?1)", body);
  }

  // A query that build_fts_query cannot turn into a MATCH expression finds nothing.
  bool finds(std::string_view query) {
    const auto match = db::build_fts_query(query);
    if (!match) return false;
    db::Statement st(db_, "SELECT count(*) FROM docs WHERE docs MATCH ?1");
    st.bind(1, *match);
    // True only if a row came back and the count is above zero.
    return st.step() && st.int64(0) > 0;
  }

  db::Db db_ = db::Db::open(":memory:");
};

constexpr std::string_view kContract = "本劳动合同由甲乙双方签订，合同编号HT2024。";

TEST_F(ChineseIndex, KeywordSearchFindsWordsInsideTokenizedChinese) {
  index(tokenized_for_full_text(kContract));
  struct Case {
    std::string_view query;
    bool found;
  };
  // 合约 and 租赁 contain characters that do not appear in the contract text, so those queries must
  // fail.
  const Case cases[] = {
      {"合同", true},   {"劳动合同", true}, {"签", true},    {"双方签订", true},
      {"HT2024", true}, {"合约", false},    {"租赁", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(finds(c.query), c.found);
  }
}

// Stored untokenized, the whole run of Han characters and attached Latin letters and digits stays
// one unicode61 token, so neither a word inside it nor the code is found.
TEST_F(ChineseIndex, TheSameTextUntokenizedHidesItsWords) {
  index(std::string(kContract));
  EXPECT_FALSE(finds("合同"));
  EXPECT_FALSE(finds("HT2024"));
}

}  // namespace
}  // namespace kestrova::sidecar
