#include "sidecar/extract/addresses.h"

#include <unicode/uchar.h>

#include <optional>
#include <vector>

#include "sidecar/extract/labelled_values.h"
#include "sidecar/extract/line_bounds.h"

namespace kestrova::sidecar {

namespace {

enum AddressKind : int32_t { kNotPostal = 1, kAddress, kLooseAddress };

const Pattern& address_labels() {
  static const Pattern labels(
      "(?i)(?<![\\p{L}])(?:"
      "(e-?mail\\s+address|adresse\\s+(?:e-?mail|électronique|de\\s+messagerie|ip)|ip\\s+address"
      "|web\\s+address)"
      "|((?:home\\s+|postal\\s+|residential\\s+|mailing\\s+|billing\\s+|delivery\\s+)?address"
      "|adresse(?:\\s+postale|\\s+de\\s+facturation|\\s+de\\s+livraison)?|domicile)"
      "|(residing\\s+at|domicilié(?:e)?\\s+(?:au|à)|demeurant\\s+(?:au|à))"
      ")(?![\\p{L}])"
      "|(地址|住址|住所|通讯地址|联系地址)");
  return labels;
}

// A line that only carries a postcode and town: French, British or American.
const Pattern& postcode_line() {
  static const Pattern line(
      "(?:\\d{5}[ \\t]+\\p{Lu}[\\p{L}' \\-]+|[A-Z]{1,2}\\d[A-Z\\d]?[ ]?\\d[A-Z]{2}(?:[ ,]+\\p{L}+)?"
      "|\\p{Lu}[\\p{L} ]+,[ ]?[A-Z]{2}[ ]+\\d{5}(?:-\\d{4})?)[ \\t]*$");
  return line;
}

struct StreetForm {
  const Pattern& pattern;
  double confidence;
};

const std::vector<StreetForm>& street_forms() {
  static const Pattern english(
      "(?<![\\p{L}\\p{N}])\\d{1,5}[A-Za-z]?(?:[\\-–]\\d{1,5}[A-Za-z]?)?"
      "(?:[ \\t]+[\\p{L}.'’\\-]+){0,4}?[ \\t]+"
      "(?i:street|st|avenue|ave|road|rd|boulevard|blvd|lane|ln|drive|court|ct|way|place|square"
      "|terrace|crescent|close|parkway|highway)(?![\\p{L}])\\.?[^\\n]{0,80}");
  static const Pattern french(
      "(?<![\\p{L}\\p{N}])\\d{1,4}(?:[\\-–]\\d{1,4})?(?:[ ]?(?i:bis|ter))?,?[ \\t]+"
      "(?i:rue|avenue|av\\.|boulevard|bd|place|allée|chemin|impasse|quai|route|cours|square"
      "|passage|faubourg)(?![\\p{L}])[^\\n]{2,80}");
  static const Pattern chinese(
      "(?<!\\p{Han})(?:\\p{Han}{2,8}(?:省|自治区))?\\p{Han}{1,8}(?:市|州|县|区)"
      "[\\p{Han}\\d\\-－]{0,30}?(?:路|街|道|巷|弄|胡同)[\\d一二三四五六七八九十百\\-－]+号"
      "(?:[\\p{Han}\\d\\-－]{0,20}?(?:室|楼|层|座|单元))?");
  static const std::vector<StreetForm> forms = {{english, 0.75}, {french, 0.75}, {chinese, 0.75}};
  return forms;
}

// Where an address's last part ends: after the postcode and town ("75002 Paris",
// "13100 Aix-en-Provence", "Paris Cedex 08"), the state and ZIP code, or the
// British postcode. A postcode follows the street after a blank, a comma or
// "F-"; five digits that start the address are its street number ("12345 Main
// Street"), so the search for its end begins past them.
const Pattern& address_end() {
  static const Pattern end(
      "(?<=[ \\t\\u00A0,\\-])\\d{5}[ \\t\\u00A0]+(?:(?:Le|La|Les|LE|LA|LES)[ ])?\\p{Lu}[\\p{L}'’]*"
      "(?:-\\p{L}[\\p{L}'’]*){0,5}(?:[ ]+(?i:cedex)(?:[ ]+\\d{1,2}(?!\\p{N}))?)?"
      "|,[ ]*[A-Z]{2}[ ]+\\d{5}(?:-\\d{4})?(?![\\p{N}])"
      "|(?<![\\p{L}\\p{N}])[A-Z]{1,2}\\d[A-Z\\d]?[ ]?\\d[A-Z]{2}(?![\\p{L}\\p{N}])");
  return end;
}

// A dash set between spaces, or a long dash, starts something that is not the address.
const Pattern& dash_break() {
  static const Pattern dash("[ \\t]+[\\-–—][ \\t]+|[ \\t]*[–—][ \\t]*");
  return dash;
}

// The first dash in `span` that ends the address; a dash between two numbers
// is a range of street numbers ("12–14 rue de la Paix").
std::optional<TextSpan> first_dash_break(const icu::UnicodeString& text, TextSpan span) {
  const auto matcher = dash_break().matcher(text);
  UErrorCode status = U_ZERO_ERROR;
  matcher->region(span.start, span.end, status);
  while (U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status)) {
    const TextSpan dash = group_span(*matcher);
    const bool between_numbers = dash.start > 0 && dash.end < text.length() &&
                                 u_isdigit(text.char32At(dash.start - 1)) &&
                                 u_isdigit(text.char32At(dash.end));
    if (!between_numbers) return dash;
  }
  return std::nullopt;
}

// Labels of the fields that often share an address's line.
const Pattern& other_field_label() {
  static const Pattern label(
      "(?i)(?<![\\p{L}])(?:tel|tél|phone|téléphone|mobile|portable|fax|e-?mail|courriel)"
      "(?![\\p{L}])|电话|手机|邮箱|传真");
  return label;
}

// `span` up to where another field's label, a dash or the text after the
// town begins, trimmed: a sentence often goes on past the address it names.
TextSpan address_part(const icu::UnicodeString& text, TextSpan span) {
  if (const auto label = first_match_within(other_field_label(), text, span))
    span.end = label->start;
  if (const auto dash = first_dash_break(text, span)) span.end = dash->start;
  if (const auto end = first_match_within(address_end(), text, {span.start + 1, span.end}))
    span.end = end->end;
  return trim_span(text, span);
}

bool is_line_break(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }

// `street` and, when the next line only adds a postcode and town, that line.
std::vector<TextSpan> with_postcode_line(const icu::UnicodeString& text, const LineBounds& lines,
                                         TextSpan street) {
  const int32_t at = lines.line_end(street.end);
  if (at >= text.length()) return {street};
  const TextSpan next = trim_span(text, {at + 1, lines.line_end(at + 1)});
  if (next.empty() || !match_at_start(postcode_line(), text, next)) return {street};
  return {street, next};
}

std::string joined(const icu::UnicodeString& text, const std::vector<TextSpan>& lines) {
  std::string address;
  for (const auto& line : lines) {
    std::string part = utf8_of_span(text, line);
    while (!part.empty() && (part.back() == ',' || part.back() == ';')) part.pop_back();
    if (!address.empty()) address += ", ";
    address += part;
  }
  return address;
}

bool claim_all(ClaimedSpans& claimed, const std::vector<TextSpan>& lines) {
  for (const auto& line : lines)
    if (claimed.overlaps(line)) return false;
  for (const auto& line : lines) claimed.claim(line);
  return true;
}

void take_labelled(const icu::UnicodeString& text, const LineBounds& lines, ClaimedSpans& claimed,
                   std::vector<FoundValue>& found) {
  const uint32_t loose = (1u << kLooseAddress) | (1u << (kLooseAddress + 1));
  for (const auto& labelled : find_labelled_values(text, address_labels(), loose)) {
    if (labelled.kind == kNotPostal) continue;
    const TextSpan street = address_part(text, labelled.value);
    if (street.empty()) continue;
    const auto address = with_postcode_line(text, lines, street);
    if (claim_all(claimed, address))
      found.push_back({street, rated_value(joined(text, address), 0.85), {}});
  }
}

void take_streets(const icu::UnicodeString& text, const LineBounds& lines, ClaimedSpans& claimed,
                  std::vector<FoundValue>& found) {
  for (const auto& form : street_forms()) {
    for_each_match(form.pattern, text, [&](const icu::RegexMatcher& m) {
      const TextSpan street = address_part(text, group_span(m));
      if (street.empty()) return;
      const auto address = with_postcode_line(text, lines, street);
      if (claim_all(claimed, address))
        found.push_back({address.front(), rated_value(joined(text, address), form.confidence), {}});
    });
  }
}

}  // namespace

ValueList find_addresses(const icu::UnicodeString& text, ClaimedSpans& claimed) {
  const LineBounds lines(text, is_line_break);
  std::vector<FoundValue> found;
  take_labelled(text, lines, claimed, found);
  take_streets(text, lines, claimed, found);
  return in_text_order(std::move(found));
}

}  // namespace kestrova::sidecar
