#include "sidecar/parse/docx_numbering.h"

#include <utility>

#include "sidecar/parse/list_number_format.h"
#include "sidecar/parse/package_parts.h"
#include "sidecar/parse/xml_tree.h"

namespace kestrova::sidecar {

namespace {

constexpr std::string_view kKind = "docx";
constexpr std::string_view kBullet = "\xE2\x80\xA2";  // U+2022
// Styles based on one another further than this are a loop, as no real document holds.
constexpr int kMaxStyleDepth = 32;

std::string value_of(const xmlNode* node, std::string_view child) {
  return attribute(child_element(node, child), "val");
}

bool switched_on(const xmlNode* node, std::string_view child) {
  const xmlNode* flag = child_element(node, child);
  if (!flag) return false;
  const std::string value = attribute(flag, "val");
  return value.empty() || (value != "0" && value != "false" && value != "off");
}

// Symbol and Wingdings bullets are private-use code points drawn by their
// font; as text they show nothing, so they read as the usual bullet.
std::string bullet_text(const std::string& glyphs) {
  if (glyphs.empty()) return std::string(kBullet);
  const auto lead = static_cast<unsigned char>(glyphs[0]);
  const bool private_use = lead == 0xEF && glyphs.size() >= 3 &&
                           static_cast<unsigned char>(glyphs[1]) >= 0x80 &&
                           static_cast<unsigned char>(glyphs[1]) <= 0xA3;  // U+F000 to U+F8FF
  return private_use ? std::string(kBullet) : glyphs;
}

DocxNumbering::Level read_level(const xmlNode* node) {
  DocxNumbering::Level level;
  level.start = number_or(value_of(node, "start"), 0);
  if (const std::string format = value_of(node, "numFmt"); !format.empty()) level.format = format;
  level.text = value_of(node, "lvlText");
  if (const int restart = number_or(value_of(node, "lvlRestart"), -1); restart >= 0)
    level.restart = restart;
  level.legal = switched_on(node, "isLgl");
  if (value_of(node, "suff") == "nothing") level.separator.clear();
  level.style = value_of(node, "pStyle");
  return level;
}

int level_index(const xmlNode* node) { return number_or(attribute(node, "ilvl"), -1); }

bool is_level(int index) { return index >= 0 && index < DocxNumbering::kLevels; }

const xmlNode* numbering_properties(const xmlNode* paragraph_properties) {
  return child_element(paragraph_properties, "numPr");
}

}  // namespace

DocxNumbering::DocxNumbering(const ZipPackage& package, const std::string& document) {
  const auto numbering = related_part(package, document, "/numbering");
  const auto numbering_bytes = numbering ? package.read(*numbering) : std::nullopt;
  if (!numbering_bytes) return;
  read_numbering(XmlTree(*numbering_bytes, kKind).root());
  const auto styles = related_part(package, document, "/styles");
  if (const auto bytes = styles ? package.read(*styles) : std::nullopt)
    read_styles(XmlTree(*bytes, kKind).root());
}

void DocxNumbering::read_numbering(const xmlNode* root) {
  for (const xmlNode* node : child_elements(root, "abstractNum")) {
    Abstract& abstract = abstracts_[attribute(node, "abstractNumId")];
    for (const xmlNode* level : child_elements(node, "lvl"))
      if (const int index = level_index(level); is_level(index))
        abstract.levels[index] = read_level(level);
    abstract.numbering_style = value_of(node, "numStyleLink");
  }
  for (const xmlNode* node : child_elements(root, "num")) {
    List& list = lists_[attribute(node, "numId")];
    list.abstract_id = value_of(node, "abstractNumId");
    for (const xmlNode* override : child_elements(node, "lvlOverride")) {
      const int index = level_index(override);
      if (!is_level(index)) continue;
      if (const xmlNode* start = child_element(override, "startOverride"))
        list.start_overrides[index] = number_or(attribute(start, "val"), 0);
      if (const xmlNode* level = child_element(override, "lvl"))
        list.level_overrides[index] = read_level(level);
    }
  }
}

void DocxNumbering::read_styles(const xmlNode* root) {
  for (const xmlNode* node : child_elements(root, "style")) {
    const std::string id = attribute(node, "styleId");
    const std::string type = attribute(node, "type");
    const std::string is_default = attribute(node, "default");
    if (type == "paragraph" && (is_default == "1" || is_default == "true")) default_style_ = id;
    StyleNumbering& style = styles_[id];
    style.based_on = value_of(node, "basedOn");
    if (const xmlNode* properties = numbering_properties(child_element(node, "pPr"))) {
      if (const xmlNode* list = child_element(properties, "numId"))
        style.list_id = attribute(list, "val");
      if (const xmlNode* level = child_element(properties, "ilvl"))
        style.level = number_or(attribute(level, "val"), 0);
    }
  }
}

std::optional<std::pair<std::string, int>> DocxNumbering::list_and_level(
    const ParagraphNumbering& paragraph) const {
  std::optional<std::string> list_id = paragraph.list_id;
  std::optional<int> level = paragraph.level;
  std::string style_id = paragraph.style.empty() ? default_style_ : paragraph.style;
  const std::string paragraph_style = style_id;
  for (int depth = 0; depth < kMaxStyleDepth && (!list_id || !level); ++depth) {
    const auto style = styles_.find(style_id);
    if (style == styles_.end()) break;
    if (!list_id) list_id = style->second.list_id;
    if (!level) level = style->second.level;
    style_id = style->second.based_on;
  }
  if (!list_id || *list_id == "0" || !lists_.contains(*list_id)) return std::nullopt;
  if (!level) {
    // A heading style names its list; the list's level names the style.
    level = 0;
    if (const Abstract* abstract = abstract_of(lists_.at(*list_id)))
      for (int index = 0; index < kLevels; ++index)
        if (abstract->levels[index] && abstract->levels[index]->style == paragraph_style)
          level = index;
  }
  if (!is_level(*level)) return std::nullopt;
  return std::pair{*list_id, *level};
}

const DocxNumbering::Abstract* DocxNumbering::abstract_of(const List& list) const {
  const auto abstract = abstracts_.find(list.abstract_id);
  if (abstract == abstracts_.end()) return nullptr;
  // A list defined by a numbering style takes its levels from the style's list.
  const std::string& style_id = abstract->second.numbering_style;
  if (style_id.empty()) return &abstract->second;
  const auto style = styles_.find(style_id);
  if (style == styles_.end() || !style->second.list_id) return &abstract->second;
  const auto styled_list = lists_.find(*style->second.list_id);
  if (styled_list == lists_.end()) return &abstract->second;
  const auto styled = abstracts_.find(styled_list->second.abstract_id);
  return styled == abstracts_.end() ? &abstract->second : &styled->second;
}

DocxNumbering::Level DocxNumbering::level_of(const List& list, const Abstract& abstract,
                                             int level) const {
  Level found;
  if (const auto override = list.level_overrides.find(level);
      override != list.level_overrides.end())
    found = override->second;
  else if (abstract.levels[level])
    found = *abstract.levels[level];
  if (const auto start = list.start_overrides.find(level); start != list.start_overrides.end())
    found.start = start->second;
  return found;
}

std::string DocxNumbering::label_text(const List& list, const Abstract& abstract, int level,
                                      const Counters& counters) const {
  const Level shown = level_of(list, abstract, level);
  if (shown.format == "bullet") return bullet_text(shown.text) + shown.separator;
  std::string text;
  for (size_t at = 0; at < shown.text.size(); ++at) {
    const char c = shown.text[at];
    const int named = at + 1 < shown.text.size() ? shown.text[at + 1] - '1' : -1;
    if (c != '%' || !is_level(named)) {
      text += c;
      continue;
    }
    const Level counted = level_of(list, abstract, named);
    const int64_t value = counters[named].value_or(counted.start);
    text += list_number_text(value, shown.legal ? "decimal" : counted.format);
    ++at;
  }
  return text.empty() ? text : text + shown.separator;
}

DocxNumbering::Counters& DocxNumbering::counters_of(const std::string& list_id, const List& list,
                                                    const Abstract& abstract) {
  Counters& counters = counters_[&abstract];
  // A start override makes the list a new one from its first paragraph on:
  // its levels count again from there, the others go on.
  if (used_lists_.insert(list_id).second)
    for (const auto& [level, start] : list.start_overrides) counters[level].reset();
  return counters;
}

std::string DocxNumbering::label(const ParagraphNumbering& paragraph) {
  if (lists_.empty()) return "";
  const auto found = list_and_level(paragraph);
  if (!found) return "";
  const auto& [list_id, level] = *found;
  const List& list = lists_.at(list_id);
  const Abstract* abstract = abstract_of(list);
  if (!abstract) return "";
  Counters& counters = counters_of(list_id, list, *abstract);
  // A level skipped over ("2." then "2.a.i") shows its start and counts as
  // used there: the next paragraph at it goes on to "2.b".
  for (int above = 0; above < level; ++above)
    if (!counters[above]) counters[above] = level_of(list, *abstract, above).start;
  const Level current = level_of(list, *abstract, level);
  counters[level] = counters[level] ? *counters[level] + 1 : current.start;
  for (int deeper = level + 1; deeper < kLevels; ++deeper) {
    // A level restarts after a use of any level before it, unless it names
    // the last level whose use restarts it (one-based; 0 for never).
    const int restart_after = level_of(list, *abstract, deeper).restart.value_or(deeper);
    if (level < restart_after) counters[deeper].reset();
  }
  return label_text(list, *abstract, level, counters);
}

}  // namespace kestrova::sidecar
