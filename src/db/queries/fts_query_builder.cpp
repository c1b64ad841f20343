#include "db/queries/fts_query_builder.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

#include "utils/utf8.h"

namespace kestrova::db {

namespace {

enum class RunClass { kNone, kCjk, kOther };

// The double quote and the FTS5 syntax characters *():-^~ are ASCII
// punctuation, so the ASCII rule already leaves them out.
bool is_word_character(UChar32 c) {
  if (c < 0x80)
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  if (is_cjk_ideograph(c) || u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// One code point at `offset` of `text`; ill-formed bytes read as a negative
// value, which is no word character.
UChar32 next_code_point(std::string_view text, int32_t& offset) {
  UChar32 c;
  U8_NEXT(text.data(), offset, static_cast<int32_t>(text.size()), c);
  return c;
}

// The current run of word characters, with where each character starts, so
// that a CJK run can be cut into neighbouring pairs.
class Run {
 public:
  bool empty() const { return text_.empty(); }
  RunClass run_class() const { return class_; }

  void append(std::string_view character, RunClass character_class) {
    starts_.push_back(text_.size());
    text_ += character;
    class_ = character_class;
  }

  void flush_into(std::vector<std::string>& tokens) {
    quote_fts_token(tokens, text_);
    if (class_ == RunClass::kCjk && starts_.size() >= 3) {
      starts_.push_back(text_.size());
      for (size_t i = 0; i + 2 < starts_.size(); ++i)
        quote_fts_token(tokens,
                        std::string_view(text_).substr(starts_[i], starts_[i + 2] - starts_[i]));
    }
    text_.clear();
    starts_.clear();
    class_ = RunClass::kNone;
  }

 private:
  std::string text_;
  std::vector<size_t> starts_;
  RunClass class_ = RunClass::kNone;
};

// The terms of `text` up to `max_terms` (or one more, to tell that there are more).
std::vector<std::string> collect_terms(std::string_view text, size_t max_terms) {
  std::vector<std::string> tokens;
  Run run;
  const auto length = static_cast<int32_t>(std::min(text.size(), kMaxSearchTextBytes));
  for (int32_t offset = 0; offset < length && tokens.size() <= max_terms;) {
    const int32_t start = offset;
    const UChar32 c = next_code_point(text, offset);
    if (!is_word_character(c)) {
      if (!run.empty()) run.flush_into(tokens);
      continue;
    }
    const RunClass character_class = is_cjk_ideograph(c) ? RunClass::kCjk : RunClass::kOther;
    if (!run.empty() && run.run_class() != character_class) run.flush_into(tokens);
    run.append(text.substr(start, offset - start), character_class);
  }
  if (!run.empty()) run.flush_into(tokens);
  return tokens;
}

std::string join_with_or(const std::vector<std::string>& tokens) {
  std::string query;
  for (const auto& token : tokens) {
    if (!query.empty()) query += " OR ";
    query += token;
  }
  return query;
}

}  // namespace

bool is_cjk_ideograph(UChar32 c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

void quote_fts_token(std::vector<std::string>& tokens, std::string_view token) {
  std::string phrase;
  for (char c : trim_white_space(token))
    if (c != '"') phrase += c;
  if (!phrase.empty()) tokens.push_back('"' + phrase + '"');
}

std::optional<std::string> build_fts_query(std::string_view text) {
  std::vector<std::string> tokens = collect_terms(text, kMaxSearchTerms);
  if (tokens.size() > kMaxSearchTerms) tokens.resize(kMaxSearchTerms);
  if (tokens.empty()) return std::nullopt;
  return join_with_or(tokens);
}

std::optional<std::string> search_text_refusal(std::string_view text) {
  if (text.size() > kMaxSearchTextBytes)
    return "Search text is too long: at most " + std::to_string(kMaxSearchTextBytes) + " bytes";
  if (collect_terms(text, kMaxSearchTerms).size() > kMaxSearchTerms)
    return "Search has too many words: at most " + std::to_string(kMaxSearchTerms);
  return std::nullopt;
}

}  // namespace kestrova::db
