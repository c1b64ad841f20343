/*
 * Checks how typed text becomes a full-text query. build_fts_query splits the text into word runs,
 * quotes each run and joins the runs with OR, and it returns no query when no word remains.
 * quote_fts_token trims Unicode white space and drops quotes before it appends one quoted token.
 * The tables show that letters and digits of any script, plus the underscore, form words, that
 * punctuation, symbols, emoji and quotes split them, and that search operators stay as plain
 * words. Han ideographs from three ranges also yield their adjacent character pairs, while kana
 * and Hangul runs do not.
 */
#include "db/queries/fts_query_builder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::db {
namespace {

// Each case pairs the typed text with the exact query it should give, or with nullopt when nothing
// searchable remains. SCOPED_TRACE names the case on a failure.
TEST(BuildFtsQuery, QuotesEveryWordAndJoinsWithOr) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::optional<std::string> want;
  };
  // A Han run of n characters gives the whole run first and then its n−1 adjacent pairs, so the
  // four-character contract word gives itself plus three pairs. A run of one or two characters
  // gives only the run itself.
  const Case cases[] = {
      {"empty", "", std::nullopt},
      {"only spaces, tab and no-break space", " \t\u00a0 ", std::nullopt},
      {"only punctuation", "!?.,;/", std::nullopt},
      {"only quotes and syntax characters", "\"*():-^~\"", std::nullopt},
      {"one word", "invoice", R"("invoice")"},
      {"letters, digits and underscore run together", "foo_bar9", R"("foo_bar9")"},
      {"apostrophe, hyphen, dot and comma split", "it's a-b.c,d",
       R"("it" OR "s" OR "a" OR "b" OR "c" OR "d")"},
      {"syntax characters split", "a*b(c)d:e^f~g",
       R"("a" OR "b" OR "c" OR "d" OR "e" OR "f" OR "g")"},
      {"operators are words", "tax AND fee OR NOT NEAR",
       R"("tax" OR "AND" OR "fee" OR "OR" OR "NOT" OR "NEAR")"},
      {"quotes split and vanish", "say \"hi\" x\"y", R"("say" OR "hi" OR "x" OR "y")"},
      {"a word typed twice stays twice", "tax tax", R"("tax" OR "tax")"},
      {"accented letters are word characters", "Müller café", R"("Müller" OR "café")"},
      {"Cyrillic and Greek", "Договор λόγος", R"("Договор" OR "λόγος")"},
      {"numbers of the Nd, Nl and No classes", "٣٤ Ⅻ ½", R"("٣٤" OR "Ⅻ" OR "½")"},
      {"symbols split", "€100+5", R"("100" OR "5")"},
      {"CJK then Latin without space", "合同abc", R"("合同" OR "abc")"},
      {"Latin then CJK then digits", "abc合同2024", R"("abc" OR "合同" OR "2024")"},
      {"CJK run of one", "合", R"("合")"},
      {"CJK run of two gives only itself", "合同", R"("合同")"},
      {"CJK run of three adds two bigrams", "合同书", R"("合同书" OR "合同" OR "同书")"},
      {"CJK run of four adds three bigrams", "劳动合同",
       R"("劳动合同" OR "劳动" OR "动合" OR "合同")"},
      {"extension A ideographs are CJK", "㐀㐁㐂", R"("㐀㐁㐂" OR "㐀㐁" OR "㐁㐂")"},
      {"CJK compatibility ideographs are CJK", "豈更車", R"("豈更車" OR "豈更" OR "更車")"},
      {"ideographic space splits CJK runs", "劳动合同\u3000协议",
       R"("劳动合同" OR "劳动" OR "动合" OR "合同" OR "协议")"},
      {"ideographic full stop splits", "合同。协议", R"("合同" OR "协议")"},
      {"kana run is one token without bigrams", "ひらがなです", R"("ひらがなです")"},
      {"Hangul run is one token without bigrams", "한국어문서", R"("한국어문서")"},
      {"CJK next to kana are two classes", "東京タワー", R"("東京" OR "タワー")"},
      {"ideographs beyond the three ranges are not bigrammed", "𠀀𠀁𠀂", R"("𠀀𠀁𠀂")"},
      {"emoji split", "tax🙂fee", R"("tax" OR "fee")"},
  };
  for (const auto& c : cases) {
    // The trace stays active through this iteration's expectation, so a mismatch reports which row
    // failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(build_fts_query(c.text), c.want);
  }
}

// A text past the bounds is searched cut: the first words, never more terms.
TEST(BuildFtsQuery, ReadsOnlyWhatOneSearchNeeds) {
  std::string many_words;
  // Builds 200,000 distinct words, far past any term limit, so the cut is certain to be reached.
  for (int i = 0; i < 200'000; ++i) many_words += "w" + std::to_string(i) + " ";
  const auto query = build_fts_query(many_words);
  ASSERT_TRUE(query);
  // The kept terms must be the leading words in their original order. On a failure, the first 40
  // characters of the query are printed.
  EXPECT_TRUE(query->starts_with(R"("w0" OR "w1" OR )")) << query->substr(0, 40);
  size_t terms = 0;
  // Counts each " OR " joiner. n joiners mean n + 1 quoted terms, and that number must equal
  // kMaxSearchTerms exactly.
  for (size_t at = 0; (at = query->find(" OR ", at)) != std::string::npos; at += 4) ++terms;
  EXPECT_EQ(terms + 1, kMaxSearchTerms);
  // Since the first words are kept, w128 being absent bounds kMaxSearchTerms to at most 128.
  EXPECT_EQ(query->find(R"("w128")"), std::string::npos);

  // search_text_refusal flags the oversized text but not a short ordinary one, even though
  // build_fts_query still returns a cut query for the oversized text.
  EXPECT_FALSE(search_text_refusal("contract renewal 2024"));
  EXPECT_TRUE(search_text_refusal(many_words));
}

// Each case starts from an empty vector, so want lists exactly what one call appends. That is one
// quoted token, or nothing when trimming and quote removal leave an empty string.
TEST(QuoteFtsToken, TrimsUnicodeWhiteSpaceAndDropsQuotes) {
  struct Case {
    std::string_view name;
    std::string_view token;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"plain", "word", {R"("word")"}},
      {"surrounding white space goes, inner stays", " \u3000a b\u00a0\n", {R"("a b")"}},
      {"inner quotes removed", "x\"y\"", {R"("xy")"}},
      {"only quotes adds nothing", "\"\"", {}},
      {"only white space adds nothing", "\u2003 \t", {}},
      {"empty adds nothing", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> tokens;
    // Inner white space survives, so "a b" stays one token and is not split into words.
    quote_fts_token(tokens, c.token);
    EXPECT_EQ(tokens, c.want);
  }
}

}  // namespace
}  // namespace kestrova::db
