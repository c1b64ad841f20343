#pragma once
// The numbers Word shows before list items and numbered headings, counted
// from a document's numbering part (abstract lists and their levels, the
// lists that use them with their overrides) and its styles part (a heading
// style numbered through its own numbering properties).
#include <libxml/tree.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "sidecar/parse/zip_package.h"

namespace kestrova::sidecar {

// What a paragraph's own properties say of its numbering (w:pPr's w:numPr
// and w:pStyle); what they leave out comes from its style.
struct ParagraphNumbering {
  std::optional<std::string> list_id;  // w:numId
  std::optional<int> level;            // w:ilvl
  std::string style;                   // w:pStyle; empty for the default style
};

class DocxNumbering {
 public:
  // Reads the numbering and styles parts related to `document`. A document
  // without a numbering part numbers nothing. RequestError 422 when a part
  // is there but is not XML.
  DocxNumbering(const ZipPackage& package, const std::string& document);

  // The label Word shows before a paragraph of these properties ("3.", "b)",
  // "1.1.1", "•") and what parts it from the text; empty for a paragraph
  // outside any list. Counts the paragraph: called once for each paragraph,
  // in document order.
  std::string label(const ParagraphNumbering& paragraph);

  static constexpr int kLevels = 9;

  struct Level {
    int start = 0;
    std::string format = "decimal";
    std::string text;             // "%1.%2." : the numbers of levels 1 and 2
    std::optional<int> restart;   // after a use of levels before this one-based level; 0 never
    bool legal = false;           // every number shown in decimal
    std::string separator = " ";  // after the label
    std::string style;            // the paragraph style this level numbers
  };
  using Levels = std::array<std::optional<Level>, kLevels>;

 private:
  struct List {
    std::string abstract_id;
    std::map<int, int> start_overrides;  // by level
    std::map<int, Level> level_overrides;
  };
  struct Abstract {
    Levels levels;
    std::string numbering_style;  // the numbering style whose list holds the levels
  };
  struct StyleNumbering {
    std::optional<std::string> list_id;
    std::optional<int> level;
    std::string based_on;
  };
  // The number each level last showed; wide enough to count on from any start.
  using Counters = std::array<std::optional<int64_t>, kLevels>;

  void read_numbering(const xmlNode* root);
  void read_styles(const xmlNode* root);
  // The list and level of a paragraph with these properties, if it is numbered.
  std::optional<std::pair<std::string, int>> list_and_level(
      const ParagraphNumbering& paragraph) const;
  const Abstract* abstract_of(const List& list) const;
  Level level_of(const List& list, const Abstract& abstract, int level) const;
  std::string label_text(const List& list, const Abstract& abstract, int level,
                         const Counters& counters) const;
  // The counts `list` shows, restarted where it overrides a start when the
  // document first uses it.
  Counters& counters_of(const std::string& list_id, const List& list, const Abstract& abstract);

  std::map<std::string, Abstract> abstracts_;
  std::map<std::string, List> lists_;
  std::map<std::string, StyleNumbering> styles_;
  std::string default_style_;
  // The counts of each abstract list as they stand: every list using one
  // counts on from the others, as Word numbers them.
  std::map<const Abstract*, Counters> counters_;
  std::set<std::string> used_lists_;
};

}  // namespace kestrova::sidecar
