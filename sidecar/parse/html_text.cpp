/*
 * Reduces HTML to the text a reader sees, and finds the charset a page declares for itself.
 * html_to_text first makes the bytes valid UTF-8, then has libxml2's forgiving HTML parser build a
 * tree. It walks that tree depth first, passing text to a TextWriter and telling it where elements
 * open and close blocks, lines or cells. The writer alone decides which separator falls between
 * two pieces of text. html_declared_charset scans raw bytes and parses nothing.
 */
#include "sidecar/parse/html_text.h"

#include <glib.h>
#include <libxml/HTMLparser.h>

#include <array>
#include <climits>
#include <memory>

#include "utils/utf8.h"

namespace kestrova::sidecar {

namespace {

// Recover keeps parsing through broken markup, NONET forbids network fetches, and NOIMPLIED stops
// the parser from adding html and body elements the source lacks.
constexpr int kOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                         HTML_PARSE_NONET | HTML_PARSE_NOIMPLIED;

constexpr std::array<std::string_view, 6> kHidden = {"head",     "script",   "style",
                                                     "noscript", "template", "title"};
// Blocks set apart by a blank line, and blocks that only start a line.
constexpr std::array<std::string_view, 14> kParagraphs = {
    "p", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "blockquote", "table", "ul", "ol", "dl", "hr"};
constexpr std::array<std::string_view, 13> kLines = {
    "div",   "section", "article", "header", "footer", "main",   "nav",
    "aside", "li",      "dt",      "dd",     "tr",     "address"};
constexpr std::array<std::string_view, 2> kCells = {"td", "th"};

template <size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
  for (auto candidate : names)
    if (candidate == name) return true;
  return false;
}

// Writes text with the spacing decided lazily, so that breaks and spaces never
// pile up and never lead or trail.
class TextWriter {
 public:
  // Outside pre, each run of white space becomes one pending space, and none is kept before the
  // first character; inside pre, newlines become line breaks and spaces are copied as they stand.
  void add(std::string_view text, bool preformatted) {
    for (const char c : text) {
      if (preformatted && c == '\n') {
        line_break();
      } else if (!preformatted && (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f')) {
        pending_space_ = !out_.empty();
      } else {
        flush();
        out_ += c;
      }
    }
  }
  // Taking the maximum keeps breaks from piling up: two closing paragraphs in a row still give one
  // blank line, not three.
  void line_break() { breaks_ = std::max(breaks_, 1); }
  void block_break() { breaks_ = std::max(breaks_, 2); }
  void cell_break() { pending_tab_ = !out_.empty(); }
  std::string finish() const { return out_; }

 private:
  // Only the strongest pending separator is written: breaks beat a tab and a tab beats a space, so
  // "</p> <p>" gives "\n\n" alone. Separators are written only before a character, so none ever
  // trails.
  void flush() {
    if (!out_.empty() && breaks_ > 0) {
      out_.append(static_cast<size_t>(breaks_), '\n');
    } else if (!out_.empty() && pending_tab_) {
      out_ += '\t';
    } else if (!out_.empty() && pending_space_) {
      out_ += ' ';
    }
    breaks_ = 0;
    pending_tab_ = pending_space_ = false;
  }

  std::string out_;
  int breaks_ = 0;
  bool pending_tab_ = false;
  bool pending_space_ = false;
};

std::string_view name_of(const xmlNode* node) {
  return node->name ? std::string_view(reinterpret_cast<const char*>(node->name)) : "";
}

// Blocks and lines ask for their break both before and after their content, so it stands on lines
// of its own; cells get a tab only before. Once inside pre, every descendant keeps its spacing.
void walk(const xmlNode* node, TextWriter& out, bool preformatted) {
  for (const xmlNode* child = node->children; child; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      if (child->content) out.add(reinterpret_cast<const char*>(child->content), preformatted);
      continue;
    }
    if (child->type != XML_ELEMENT_NODE) continue;
    const std::string_view name = name_of(child);
    if (among(kHidden, name)) continue;
    if (name == "br") {
      out.line_break();
      continue;
    }
    const bool paragraph = among(kParagraphs, name);
    const bool line = among(kLines, name);
    if (paragraph) out.block_break();
    if (line) out.line_break();
    if (among(kCells, name)) out.cell_break();
    walk(child, out, preformatted || name == "pre");
    if (paragraph) out.block_break();
    if (line) out.line_break();
  }
}

constexpr size_t kCharsetDeclarationWindow = 1024;

bool is_charset_letter(char c) {
  return g_ascii_isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':';
}

struct DocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

}  // namespace

std::string html_to_text(std::string_view html) {
  const std::string valid = utf8_lossy(html);
  // htmlReadMemory takes its length as an int, so input of INT_MAX bytes or more is refused, as is
  // input that is empty.
  if (valid.empty() || valid.size() >= INT_MAX) return "";
  std::unique_ptr<xmlDoc, DocDeleter> doc(
      htmlReadMemory(valid.data(), static_cast<int>(valid.size()), nullptr, "UTF-8", kOptions));
  if (!doc) return "";
  TextWriter out;
  walk(reinterpret_cast<const xmlNode*>(doc.get()), out, false);
  return out.finish();
}

std::string html_declared_charset(std::string_view html) {
  std::string head(html.substr(0, kCharsetDeclarationWindow));
  for (char& c : head) c = g_ascii_tolower(c);
  // Each "charset" in turn is tried, since the word may appear first in text that declares
  // nothing.
  for (size_t at = head.find("charset"); at != std::string::npos;
       at = head.find("charset", at + 1)) {
    // Seven is the length of "charset". With `<meta charset="UTF-8">` the scan skips '=' and the
    // quote, then reads "utf-8", lower-cased like all results.
    size_t i = at + 7;
    while (i < head.size() && g_ascii_isspace(head[i])) ++i;
    if (i == head.size() || head[i] != '=') continue;
    ++i;
    while (i < head.size() && (g_ascii_isspace(head[i]) || head[i] == '"' || head[i] == '\'')) ++i;
    const size_t start = i;
    while (i < head.size() && is_charset_letter(head[i])) ++i;
    if (i > start) return head.substr(start, i - start);
  }
  return "";
}

}  // namespace kestrova::sidecar
