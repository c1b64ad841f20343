/*
 * Finds who issued a document. The labels pass hands one combined pattern to find_labelled_values.
 * Its capture groups, numbered as in AuthorityKind, tell an authority's labels apart from the
 * labels of fields sharing its line, which only end its value. The first authority label whose
 * trimmed name is 2 to 100 UTF-16 units long gives a value rated 0.85. Failing that, the first
 * text shaped like an office name is taken at 0.7.
 */
#include "sidecar/extract/issuing_authority.h"

#include <unicode/uchar.h>

#include "sidecar/extract/labelled_values.h"

namespace kestrova::sidecar {

namespace {

// The values equal the capture-group numbers in authority_labels, in order: nouns such as "Issuing
// authority", phrases such as "issued by", Chinese labels, and other fields' labels.
enum AuthorityKind : int32_t { kColonLabel = 1, kLooseLabel, kChineseLabel, kOtherField };

const Pattern& authority_labels() {
  static const Pattern labels(
      "(?i)(?<![\\p{L}])(?:"
      "(issuing\\s+(?:authority|office|body)|authority|issuer|autorité(?:\\s+de\\s+délivrance)?"
      "|organisme\\s+émetteur|émetteur)"
      "|(issued\\s+by|delivered\\s+by|délivrée?\\s+par|émise?\\s+par)"
      ")(?![\\p{L}])"
      "|(签发机关|发证机关|签发机构|颁发机构|发证单位|签发单位|发证机构|登记机关)"
      // Labels of the fields that share an authority's line end its value.
      "|((?<![\\p{L}])(?i:date\\s+of\\s+(?:issue|expiry)|expiry|valid(?:ity)?|date\\s+de\\s+"
      "délivrance"
      "|valable)(?![\\p{L}])|有效期限|有效期至|有效期|签发日期|住址|公民身份号码)");
  return labels;
}

const Pattern& authority_name() {
  // Three shapes: 2 to 12 Han characters ending in an office word; a French office word followed
  // by a capitalised place; or an English office word followed by "of" and capitalised words.
  static const Pattern name(
      "(?<!\\p{Han})\\p{Han}{2,12}(?:出入境管理局|出入境管理处|市场监督管理局|工商行政管理局|"
      "公安局|分局"
      "|人民政府|民政局)"
      "|(?<![\\p{L}])(?i:préfecture|sous-préfecture|mairie|consulat|ambassade)[ ]+"
      "(?:de[ ]+la[ ]+|de[ ]+l['’]|du[ ]+|des[ ]+|de[ ]+|d['’])?\\p{Lu}[\\p{L}\\-]+"
      "(?:[ \\-](?:de[ ]+|du[ ]+)?\\p{Lu}[\\p{L}\\-]+)*"
      "|(?<![\\p{L}])(?i:ministry|department|office|bureau|consulate|embassy)[ ]+of[ ]+"
      "(?:the[ ]+)?\\p{Lu}[\\p{L}]+(?:[ ]+(?:of[ ]+|and[ ]+|for[ ]+)?\\p{Lu}[\\p{L}]+)*");
  return name;
}

// Words that end an authority's name when a date or place follows it.
const Pattern& trailing_words() {
  static const Pattern words(
      "(?i)(?:[ ,;]+(?:on|the|at|in|le|la|du|en\\s+date\\s+du|à|au|于))+[ ,;.]*$|[ ,;.]+$");
  return words;
}

const Pattern& leading_article() {
  static const Pattern article("(?i:the[ ]+|la[ ]+|le[ ]+|les[ ]+|l['’])");
  return article;
}

// The value up to its first digit or column gap, without a leading article
// and trailing connecting words.
TextSpan name_part(const icu::UnicodeString& text, TextSpan value) {
  // Cuts at the first digit, tab or double space, where another column or a date begins: "Mairie
  // de Lyon  Date 2024" keeps "Mairie de Lyon".
  for (int32_t i = value.start; i < value.end; ++i) {
    const bool gap =
        text[i] == u'\t' || (i + 1 < value.end && text[i] == u' ' && text[i + 1] == u' ');
    if (u_isdigit(text[i]) || gap) {
      value.end = i;
      break;
    }
  }
  if (const auto article = match_at_start(leading_article(), text, value))
    value.start = article->end;
  if (const auto trailing = first_match_within(trailing_words(), text, value))
    value.end = trailing->start;
  return trim_span(text, value);
}

std::optional<ExtractedValue> labelled_authority(const icu::UnicodeString& text) {
  const uint32_t loose = (1u << kLooseLabel) | (1u << kChineseLabel);
  for (const auto& labelled : find_labelled_values(text, authority_labels(), loose)) {
    // Labels of other fields only bound an authority's value and are never taken themselves.
    if (labelled.kind == kOtherField) continue;
    const TextSpan name = name_part(text, labelled.value);
    const int32_t length = name.end - name.start;
    // A name that trims to under two units, such as a label followed only by a date, is skipped
    // and the next label is tried.
    if (length >= 2 && length <= 100) return rated_value(utf8_of_span(text, name), 0.85);
  }
  return std::nullopt;
}

}  // namespace

std::optional<ExtractedValue> find_issuing_authority(const icu::UnicodeString& text) {
  if (auto labelled = labelled_authority(text)) return labelled;
  std::optional<ExtractedValue> named;
  for_each_match(authority_name(), text, [&](const icu::RegexMatcher& m) {
    // Only the first match in text order is kept.
    if (!named) named = rated_value(group_text(m), 0.7);
  });
  return named;
}

}  // namespace kestrova::sidecar
