#include "sidecar/parse/docx_part_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>

#include "sidecar/parse/xml_tree.h"
#include "sidecar/request_error.h"
#include "utils/utf8.h"

namespace kestrova::sidecar {

namespace {

// Properties, field codes, deleted and moved-away text, and the fallback
// copy of content that also comes in a newer form: none of it is text a
// reader sees once the changes are taken.
constexpr std::array<std::string_view, 12> kSkipped = {"pPr",     "rPr",  "sectPr",   "tblPr",
                                                       "tcPr",    "trPr", "tblGrid",  "instrText",
                                                       "delText", "del",  "moveFrom", "Fallback"};

bool skipped(std::string_view name) {
  for (auto skipped_name : kSkipped)
    if (name == skipped_name) return true;
  return false;
}

// A character that runs on into the next one as part of a word.
bool word_character(UChar32 c) {
  // Han, kana and hangul run on without spaces.
  constexpr UChar32 kFirstUnspacedScript = 0x2E80;
  return c >= 0 && c < kFirstUnspacedScript && u_isalnum(c);
}

// The lines of a part as they are read, up to a limit: past it, the text goes
// back to the end of its last whole paragraph and takes nothing more.
class LinesText {
 public:
  explicit LinesText(size_t limit) : limit_(limit) {}

  void add(std::string_view text) {
    if (text.empty() || cut_) return;
    if (words_apart_ && word_character(last()) && word_character(first(text))) text_ += ' ';
    words_apart_ = false;
    text_ += text;
    hold();
  }
  void end_paragraph() {
    if (cut_) return;
    text_ += '\n';
    keep_whole();
  }
  void end_cell() {
    if (cut_) return;
    replace_last('\n', '\t');
    hold();
  }
  void end_row() {
    if (cut_) return;
    replace_last('\t', '\n');
    keep_whole();
  }
  // What comes next starts a line of its own (a text box's paragraphs).
  void start_block() {
    if (cut_ || text_.empty() || text_.back() == '\n') return;
    text_ += '\n';
    hold();
  }
  // What comes next is a word apart from what came before (a field's result).
  void keep_words_apart() { words_apart_ = true; }

  bool cut() const { return cut_; }
  std::string finish() const { return std::string(trim_white_space(text_)); }

 private:
  void hold() {
    if (text_.size() <= limit_) return;
    text_.resize(whole_);
    cut_ = true;
  }
  void keep_whole() {
    hold();
    if (!cut_) whole_ = text_.size();
  }
  void replace_last(char from, char to) {
    if (!text_.empty() && text_.back() == from)
      text_.back() = to;
    else
      text_ += to;
  }
  UChar32 last() const {
    if (text_.empty()) return -1;
    UChar32 c = 0;
    auto at = static_cast<int32_t>(text_.size());
    U8_PREV(reinterpret_cast<const uint8_t*>(text_.data()), 0, at, c);
    return c;
  }
  static UChar32 first(std::string_view text) {
    UChar32 c = 0;
    int32_t at = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), at, static_cast<int32_t>(text.size()),
            c);
    return c;
  }

  size_t limit_;
  std::string text_;
  size_t whole_ = 0;  // the size of the text at the end of its last whole paragraph
  bool words_apart_ = false;
  bool cut_ = false;
};

// Follows a part's nodes in document order, writing their text as it goes.
// A paragraph is numbered once its properties, its first child, have gone by.
class PartReader {
 public:
  PartReader(size_t limit, DocxNumbering* numbering) : text_(limit), numbering_(numbering) {}

  void follow(XmlStream& xml) {
    if (skipped_depth_ >= 0) return skip(xml);
    if (properties_depth_ >= 0) return follow_properties(xml);
    if (xml.is_start()) return start(xml);
    if (xml.is_end()) return end(xml.name(), xml.depth());
    if (xml.is_text() && in_text_ > 0) text_.add(xml.text());
  }

  bool cut() const { return text_.cut(); }
  std::string finish() const { return text_.finish(); }

 private:
  void start(XmlStream& xml) {
    const std::string_view name = xml.name();
    const int depth = xml.depth();
    const bool empty = xml.is_empty_element();
    if (unnumbered_depth_ >= 0 && depth == unnumbered_depth_ + 1) {
      if (name == "pPr" && !empty) {
        properties_depth_ = depth;
        return;
      }
      number_paragraph();
    }
    if (skipped(name)) {
      if (!empty) skipped_depth_ = depth;
      return;
    }
    if (name == "t") {
      if (!empty) ++in_text_;
      return;
    }
    if (name == "tab") return text_.add("\t");
    if (name == "br" || name == "cr") return text_.add("\n");
    if (name == "noBreakHyphen") return text_.add("-");
    // A field's result is a value put in the text ("14:49:00", a page
    // number): where a field begins and ends, words are kept apart.
    if (name == "fldChar") {
      if (xml.attribute("fldCharType") != "separate") text_.keep_words_apart();
      return;
    }
    if (name == "p" && numbering_) {
      paragraph_ = {};
      unnumbered_depth_ = depth;
    }
    if (name == "txbxContent") text_.start_block();
    if (name == "fldSimple") text_.keep_words_apart();
    if (empty) end(name, depth);
  }

  void end(std::string_view name, int depth) {
    if (name == "t" && in_text_ > 0) --in_text_;
    if (name == "p" && depth == unnumbered_depth_) number_paragraph();
    if (name == "p") text_.end_paragraph();
    if (name == "tc") text_.end_cell();
    if (name == "tr") text_.end_row();
    if (name == "fldSimple") text_.keep_words_apart();
  }

  // Inside a skipped element, until its end.
  void skip(const XmlStream& xml) {
    if (xml.is_end() && xml.depth() == skipped_depth_) skipped_depth_ = -1;
  }

  // Inside the properties of a paragraph waiting for its number: its style,
  // and its list and level (w:numPr), not those of a former version.
  void follow_properties(XmlStream& xml) {
    const int below = xml.depth() - properties_depth_;
    if (xml.is_end() && below == 0) {
      properties_depth_ = -1;
      return number_paragraph();
    }
    if (!xml.is_start()) return;
    const std::string_view name = xml.name();
    if (below == 1) {
      in_numbering_properties_ = name == "numPr";
      if (name == "pStyle") paragraph_.style = xml.attribute("val");
    }
    if (below == 2 && in_numbering_properties_ && name == "numId")
      paragraph_.list_id = xml.attribute("val");
    if (below == 2 && in_numbering_properties_ && name == "ilvl")
      paragraph_.level = number_or(xml.attribute("val"), 0);
  }

  void number_paragraph() {
    unnumbered_depth_ = -1;
    text_.add(numbering_->label(paragraph_));
  }

  LinesText text_;
  DocxNumbering* numbering_;
  int in_text_ = 0;            // open w:t elements
  int skipped_depth_ = -1;     // of the skipped element the reader is in
  int unnumbered_depth_ = -1;  // of the paragraph waiting for its number
  int properties_depth_ = -1;  // of its properties, while the reader is in them
  bool in_numbering_properties_ = false;
  ParagraphNumbering paragraph_;
};

}  // namespace

std::optional<PartText> read_part_text(const ZipPackage& package, const std::string& part,
                                       size_t limit, const ReadsChild& reads_child,
                                       std::string_view root, DocxNumbering* numbering) {
  const auto entry = package.open(part);
  if (!entry) return std::nullopt;
  XmlStream xml(*entry, package.kind());
  PartReader reader(limit, numbering);
  bool reading = false;
  while (!reader.cut() && xml.next()) {
    if (xml.depth() == 0) {
      if (xml.is_start() && !root.empty() && xml.name() != root)
        throw RequestError(422, "the " + package.kind() + " file cannot be read");
      continue;
    }
    if (xml.depth() == 1 && xml.is_start()) reading = reads_child(xml);
    if (reading) reader.follow(xml);
  }
  return PartText{reader.finish(), reader.cut() || xml.cut()};
}

}  // namespace kestrova::sidecar
