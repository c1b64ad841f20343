#pragma once
// Turns a user's free text into an FTS5 query that cannot be a syntax error:
// every word becomes a quoted phrase, the phrases joined by " OR ", so the
// operator words AND, OR, NOT and NEAR are searched like any other word.
#include <unicode/umachine.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::db {

// What one search reads, far past anything typed: the query's cost grows with
// its terms, and the database is locked while it runs.
inline constexpr size_t kMaxSearchTextBytes = 4096;
inline constexpr size_t kMaxSearchTerms = 128;

// The query for `text`, or nothing when it holds no word. Words are runs of
// letters, digits and "_" (Unicode Alphabetic and numeric classes count);
// a run of CJK ideographs of three or more also adds each neighbouring pair,
// since the index tokenizer keeps an unspaced CJK run as one token. Only the
// first kMaxSearchTextBytes of `text` are read and the first kMaxSearchTerms
// terms kept, so a text past the bounds is searched cut.
std::optional<std::string> build_fts_query(std::string_view text);

// Why `text` is past what a search reads ("Search text is too long: …",
// "Search has too many words: …"), or nothing when build_fts_query reads it whole.
std::optional<std::string> search_text_refusal(std::string_view text);

// True for the ideographs whose unspaced runs the query cuts into pairs (the
// CJK Unified Ideographs, Extension A and Compatibility blocks); text meant
// for the index splits them by the same test.
bool is_cjk_ideograph(UChar32 c);

// Appends `token` without surrounding Unicode white space and without any
// double quote, as one quoted phrase; appends nothing when that leaves "".
void quote_fts_token(std::vector<std::string>& tokens, std::string_view token);

}  // namespace kestrova::db
