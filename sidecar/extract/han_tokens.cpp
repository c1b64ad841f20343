/*
 * Rewrites UTF-8 text one code point at a time. Everything but CJK ideographs passes through, and
 * consecutive ideographs gather into a run. When a run ends, at a non-ideograph or at the end,
 * TokenWriter writes the run, then its single ideographs and neighbouring pairs, separated by
 * spaces. It then puts a space before the next non-space character.
 */
#include "sidecar/extract/han_tokens.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <vector>

#include "db/queries/fts_query_builder.h"

namespace kestrova::sidecar {

namespace {

class TokenWriter {
 public:
  void add_ideograph(std::string_view character) { run_.push_back(std::string(character)); }

  void add_other(std::string_view character, UChar32 c) {
    flush_run();
    // Only a non-space character after a run gets a separating space; white space already
    // separates.
    if (space_pending_ && !u_isUWhiteSpace(c)) out_ += ' ';
    space_pending_ = false;
    out_ += character;
  }

  std::string finish() {
    flush_run();
    return std::move(out_);
  }

 private:
  void write_token(const std::string& token) {
    if (!out_.empty() && !ends_with_space()) out_ += ' ';
    out_ += token;
  }

  bool ends_with_space() const {
    const char last = out_.back();
    return last == ' ' || last == '\n' || last == '\t' || last == '\r';
  }

  void flush_run() {
    if (run_.empty()) return;
    std::string whole;
    for (const auto& character : run_) whole += character;
    write_token(whole);
    // A run of four ideographs 中华人民 is written as "中华人民 中 华 人 民 中华 华人 人民".
    if (run_.size() >= 2)
      for (const auto& character : run_) write_token(character);
    if (run_.size() >= 3)
      for (size_t i = 0; i + 1 < run_.size(); ++i) write_token(run_[i] + run_[i + 1]);
    run_.clear();
    space_pending_ = true;
  }

  std::string out_;
  std::vector<std::string> run_;
  bool space_pending_ = false;
};

}  // namespace

std::string tokenized_for_full_text(std::string_view text) {
  TokenWriter writer;
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t offset = 0; offset < length;) {
    const int32_t start = offset;
    UChar32 c;
    // U8_NEXT moves offset past one code point and gives a negative c for ill-formed bytes. Those
    // bytes are copied as they are, and U+FFFD is passed for the white-space test.
    U8_NEXT(text.data(), offset, length, c);
    const std::string_view character = text.substr(start, offset - start);
    if (c >= 0 && db::is_cjk_ideograph(c)) {
      writer.add_ideograph(character);
    } else {
      writer.add_other(character, c < 0 ? 0xFFFD : c);
    }
  }
  return writer.finish();
}

}  // namespace kestrova::sidecar
