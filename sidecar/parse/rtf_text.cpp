#include "sidecar/parse/rtf_text.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "sidecar/parse/html_text.h"
#include "sidecar/parse/text_charset.h"

namespace kestrova::sidecar {

namespace {

// Groups nested deeper than any writer nests them share the deepest state,
// so that a file of braces costs no memory.
constexpr size_t kMaxGroupDepth = 256;
constexpr size_t kLongestControlWord = 32;
// Real font tables name a few dozen fonts; the rest of a longer one reads in the document's code
// page.
constexpr size_t kMostFonts = 1024;

// Destinations whose text is not the document's.
constexpr std::array<std::string_view, 18> kSkipped = {
    "colortbl",          "stylesheet", "info",      "pict",    "fldinst", "header",  "footer",
    "headerl",           "headerr",    "headerf",   "footerl", "footerr", "footerf", "listtable",
    "listoverridetable", "rsidtbl",    "themedata", "xmlnstbl"};

// Control words that stand for text.
const std::map<std::string_view, std::string_view> kWritten = {
    {"par", "\n"},        {"line", "\n"},          {"sect", "\n"},          {"page", "\n"},
    {"row", "\n"},        {"tab", "\t"},           {"cell", "\t"},          {"lquote", "\u2018"},
    {"rquote", "\u2019"}, {"ldblquote", "\u201C"}, {"rdblquote", "\u201D"}, {"bullet", "\u2022"},
    {"endash", "\u2013"}, {"emdash", "\u2014"}};

// The code page of a font's \fcharset; 0 for the document's own.
uint32_t charset_code_page(int charset) {
  static const std::map<int, uint32_t> kCodePages = {
      {77, 10000}, {128, 932},  {129, 949},  {130, 1361}, {134, 936},  {136, 950},
      {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257},
      {204, 1251}, {222, 874},  {238, 1250}, {254, 437},  {255, 850}};
  const auto found = kCodePages.find(charset);
  return found == kCodePages.end() ? 0 : found->second;
}

void append_utf8(std::string& out, char32_t c) {
  char buffer[6];
  out.append(buffer, static_cast<size_t>(g_unichar_to_utf8(static_cast<gunichar>(c), buffer)));
}

struct Group {
  bool skip = false;         // inside a destination whose text is left out
  bool font_table = false;   // inside \fonttbl: \f and \fcharset describe fonts
  bool html_rtf = false;     // \htmlrtf: RTF that only stands in for the HTML
  bool html_tag = false;     // \*\htmltag: a piece of the encapsulated HTML
  int unicode_fallback = 1;  // \ucN: characters that follow each \uN for older readers
  int font = -1;             // \fN; -1 the document's default
};

class RtfReader {
 public:
  explicit RtfReader(std::string_view rtf) : rtf_(rtf) {}

  std::string read() {
    while (at_ < rtf_.size()) step();
    flush_bytes();
    return html_ ? html_to_text(out_) : out_;
  }

 private:
  Group& group() { return groups_.back(); }

  void step() {
    const char c = rtf_[at_++];
    if (c == '{') return open_group();
    if (c == '}') return close_group();
    if (c == '\\') return control();
    if (c == '\r' || c == '\n' || c == '\0') return;
    if (consume_fallback()) return;
    if (static_cast<unsigned char>(c) >= 0x80) return pending_bytes_ += c, void();
    flush_bytes();
    emit(std::string_view(&c, 1));
  }

  void open_group() {
    flush_bytes();
    fallback_left_ = 0;
    if (groups_.size() >= kMaxGroupDepth) return ++overflow_, void();
    groups_.push_back(group());
    group().html_tag = false;
  }

  void close_group() {
    flush_bytes();
    fallback_left_ = 0;
    if (overflow_ > 0) return --overflow_, void();
    if (groups_.size() > 1) groups_.pop_back();
  }

  void control() {
    if (at_ >= rtf_.size()) return;
    const char c = rtf_[at_];
    if (g_ascii_isalpha(c)) return control_word();
    ++at_;
    if (c == '\'') return hex_byte();
    if (consume_fallback()) return;
    control_symbol(c);
  }

  // \'hh; a byte cut short is dropped with its one digit.
  void hex_byte() {
    if (at_ + 2 > rtf_.size() || !g_ascii_isxdigit(rtf_[at_]) || !g_ascii_isxdigit(rtf_[at_ + 1])) {
      if (at_ < rtf_.size() && g_ascii_isxdigit(rtf_[at_])) ++at_;
      return;
    }
    const char byte = static_cast<char>(g_ascii_xdigit_value(rtf_[at_]) << 4 |
                                        g_ascii_xdigit_value(rtf_[at_ + 1]));
    at_ += 2;
    if (consume_fallback()) return;
    pending_bytes_ += byte;
  }

  void control_symbol(char c) {
    flush_bytes();
    if (c == '*') return star_ = true, void();
    if (c == '\\' || c == '{' || c == '}') return emit(std::string_view(&c, 1));
    if (c == '~') return emit("\u00A0");
    if (c == '_') return emit("\u2011");
    if (c == '\r' || c == '\n') return emit("\n");
  }

  void control_word() {
    const size_t start = at_;
    while (at_ < rtf_.size() && g_ascii_isalpha(rtf_[at_]) && at_ - start < kLongestControlWord)
      ++at_;
    const std::string_view word = rtf_.substr(start, at_ - start);
    const std::optional<int> number = parameter();
    if (at_ < rtf_.size() && rtf_[at_] == ' ') ++at_;
    const bool starred = std::exchange(star_, false);
    if (word != "u") flush_bytes();
    if (starred && !(html_ && word == "htmltag")) group().skip = true;
    apply(word, number);
  }

  // The signed number after a control word, clamped to an int.
  std::optional<int> parameter() {
    const bool negative = at_ < rtf_.size() && rtf_[at_] == '-';
    size_t digits_at = at_ + (negative ? 1 : 0);
    if (digits_at >= rtf_.size() || !g_ascii_isdigit(rtf_[digits_at])) return std::nullopt;
    int64_t value = 0;
    for (; digits_at < rtf_.size() && g_ascii_isdigit(rtf_[digits_at]); ++digits_at)
      value = std::min<int64_t>(value * 10 + (rtf_[digits_at] - '0'), INT32_MAX);
    at_ = digits_at;
    return static_cast<int>(negative ? -value : value);
  }

  void apply(std::string_view word, std::optional<int> number) {
    const int n = number.value_or(1);
    if (word == "fromhtml")
      html_ = n != 0;
    else if (word == "ansicpg")
      code_page_ = static_cast<uint32_t>(std::max(n, 0));
    else if (word == "deff")
      default_font_ = n;
    else if (word == "fonttbl")
      group().font_table = true;
    else if (word == "f" && group().font_table)
      defined_font_ = n;
    else if (word == "f")
      group().font = n;
    else if (word == "fcharset" && group().font_table)
      define_font(n);
    else if (word == "htmltag" && html_)
      group().html_tag = true, group().skip = false;
    else if (word == "htmlrtf")
      group().html_rtf = n != 0;
    else if (word == "uc")
      group().unicode_fallback = std::clamp(n, 0, 8);
    else if (word == "u")
      unicode(n);
    else if (word == "bin")
      at_ += std::min(static_cast<size_t>(std::max(n, 0)), rtf_.size() - at_);
    else if (std::find(kSkipped.begin(), kSkipped.end(), word) != kSkipped.end())
      group().skip = true;
    else if (const auto text = kWritten.find(word); text != kWritten.end())
      emit(text->second);
  }

  void define_font(int charset) {
    if (font_code_pages_.size() < kMostFonts || font_code_pages_.contains(defined_font_))
      font_code_pages_[defined_font_] = charset_code_page(charset);
  }

  // \uN, a UTF-16 unit as a signed 16-bit number; a surrogate pair comes as two.
  void unicode(int n) {
    flush_bytes();
    const auto unit = static_cast<char16_t>(n < 0 ? n + 0x10000 : n);
    fallback_left_ = group().unicode_fallback;
    std::string text;
    if (unit >= 0xD800 && unit <= 0xDBFF) return high_surrogate_ = unit, void();
    if (unit >= 0xDC00 && unit <= 0xDFFF && high_surrogate_)
      append_utf8(text, 0x10000 + ((*high_surrogate_ - 0xD800) << 10) + (unit - 0xDC00));
    else
      append_utf8(text, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
    high_surrogate_.reset();
    emit(text);
  }

  // Whether the character read stands in for the \uN before it and is dropped.
  bool consume_fallback() {
    if (fallback_left_ == 0) return false;
    --fallback_left_;
    return true;
  }

  bool shown() {
    const Group& g = groups_.back();
    return !g.skip && !g.font_table && (!html_ || g.html_tag || !g.html_rtf);
  }

  void emit(std::string_view text) {
    if (shown()) out_ += text;
  }

  uint32_t byte_code_page() {
    const int font = group().font >= 0 ? group().font : default_font_;
    const auto found = font_code_pages_.find(font);
    return found != font_code_pages_.end() && found->second != 0 ? found->second : code_page_;
  }

  void flush_bytes() {
    if (pending_bytes_.empty()) return;
    const std::string bytes = std::exchange(pending_bytes_, {});
    emit(text_in_code_page(bytes, byte_code_page()));
  }

  std::string_view rtf_;
  size_t at_ = 0;
  std::vector<Group> groups_ = {Group{}};
  size_t overflow_ = 0;
  bool star_ = false;
  bool html_ = false;
  uint32_t code_page_ = 1252;
  int default_font_ = 0;
  int defined_font_ = 0;
  std::map<int, uint32_t> font_code_pages_;
  int fallback_left_ = 0;
  std::optional<char16_t> high_surrogate_;
  std::string pending_bytes_;
  std::string out_;
};

}  // namespace

std::string rtf_text(std::string_view rtf) { return RtfReader(rtf).read(); }

}  // namespace kestrova::sidecar
