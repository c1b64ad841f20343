/*
 * Collects identifiers in three passes that share the claimed spans: checksummed resident identity
 * numbers, then IBANs, then values that identifier labels introduce. Each pass claims what it
 * takes, and the labelled pass skips anything that overlaps a claim. So a checksummed number under
 * a label keeps its 0.95 rating instead of the labelled 0.85. in_text_order then puts the values
 * in text order and drops repeats by their folded text.
 */
#include "sidecar/extract/id_numbers.h"

#include <optional>
#include <string>

#include "sidecar/extract/id_checksums.h"
#include "sidecar/extract/labelled_values.h"

namespace kestrova::sidecar {

namespace {

// Group 1 covers the whole label. The Latin labels must not touch letters on either side, while
// the Chinese ones match anywhere.
const Pattern& id_labels() {
  static const Pattern labels(
      "(?i)((?<![\\p{L}])(?:"
      "passport\\s*(?:no\\.?|number|n[°º]|#)"
      "|(?:document|id|identity\\s+card|id\\s+card|licen[cs]e|driver['’]?s\\s+licen[cs]e|invoice"
      "|policy|contract|account|customer|client|case|file|registration|order|member|certificate"
      "|permit|tax|vat|social\\s+security|employee|staff|personnel|badge)"
      "\\s*(?:no\\.?|number|n[°º]|#|id)"
      "|(?:employee|staff|personnel)\\s+(?:identification|identifier|code)|matricule"
      "|ssn|siret|siren|iban|reference|ref\\."
      "|n[°º]\\s*(?:de\\s+)?(?:passeport|facture|contrat|client|dossier|police|document|carte"
      "|permis|commande|adhérent|tva|sécurité\\s+sociale|titre\\s+de\\s+séjour)"
      "|numéro\\s+(?:de\\s+|d['’])?(?:passeport|facture|contrat|client|dossier|police|document"
      "|carte|permis|commande|adhérent|identification|fiscal|tva|sécurité\\s+sociale|employé"
      "|salarié|matricule)"
      "|n[°º]\\s*(?:d['’])?(?:employé|salarié)"
      "|(?:facture|contrat|dossier|commande|passeport|police|carte\\s+d['’]identité)\\s*n[°º]"
      "|référence|réf\\.|tva\\s+intracommunautaire"
      ")(?![\\p{L}])|公民身份号码|身份证号码|身份证号|证件号码|证件号|护照号码|护照号|合同编号|"
      "合同号|发票号码"
      "|发票代码|订单号|员工编号|员工号|职工编号|工号|编号|单号|账号|卡号|许可证号|"
      "统一社会信用代码|税号"
      "|注册号"
      ")");
  return labels;
}

// Letters and digits with inner "-", "/" and ".", and spaces before groups of three or
// more digits.
const Pattern& id_value() {
  // A space is allowed only before three or more digits that no letter follows. So "AB 123456"
  // stays one value, while "123 Main" stops before the space.
  static const Pattern value(
      "[A-Za-z0-9](?:[A-Za-z0-9]|[\\-/.](?=[A-Za-z0-9])|[ ](?=[0-9]{3,}(?![\\p{L}])))*");
  return value;
}

bool has_digit(const std::string& text) {
  return text.find_first_of("0123456789") != std::string::npos;
}

size_t alphanumeric_count(const std::string& text) {
  size_t count = 0;
  for (char c : text)
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) ++count;
  return count;
}

// "0.0019957" under a label is a measure, not an identifier.
bool is_fraction(const std::string& text) {
  // Only a "0", then a point or comma, then digits counts. So "0,5" and "0.0019957" are rejected,
  // while "0.12A" is kept.
  return text.size() > 2 && text[0] == '0' && (text[1] == '.' || text[1] == ',') &&
         text.find_first_not_of("0123456789", 2) == std::string::npos;
}

void add_resident_ids(const icu::UnicodeString& text, ClaimedSpans& claimed,
                      std::vector<FoundValue>& ids) {
  // Not the digits of a decimal number: "0.4401...", "3,4401...", "4401....5".
  static const Pattern resident_id(
      "(?<![\\p{N}\\p{L}.,])[0-9]{17}[0-9Xx](?![\\p{N}\\p{L}])(?![.,]\\p{N})");
  for_each_match(resident_id, text, [&](const icu::RegexMatcher& m) {
    const std::string id = group_text(m);
    // The check runs before the claim, so a failing 18-digit run stays free. If a label introduces
    // it, the labelled pass rates it 0.6.
    if (is_valid_chinese_resident_id(id) && claimed.claim(group_span(m)))
      ids.push_back({group_span(m), rated_value(id, 0.95), {}});
  });
}

// The longest IBAN that the match starts with, dropping trailing groups that
// belong to the text after it.
std::optional<TextSpan> valid_iban_prefix(const icu::UnicodeString& text, TextSpan span) {
  // Cuts the span back to its last space and retries, until a valid IBAN remains or fewer than 15
  // characters are left. A match that ran into a following number such as " 2024" loses that group
  // and is tried again.
  while (span.end - span.start >= 15) {
    if (is_valid_iban(utf8_of_span(text, span))) return span;
    const int32_t space = text.lastIndexOf(u' ', span.start, span.end - span.start);
    if (space < 0) return std::nullopt;
    span.end = space;
  }
  return std::nullopt;
}

void add_ibans(const icu::UnicodeString& text, ClaimedSpans& claimed,
               std::vector<FoundValue>& ids) {
  // Not a code point written "U+FB35".
  static const Pattern iban("(?<![\\p{L}\\p{N}+])[A-Z]{2}[0-9]{2}(?:[ ]?[A-Z0-9]){11,30}");
  for_each_match(iban, text, [&](const icu::RegexMatcher& m) {
    const auto span = valid_iban_prefix(text, group_span(m));
    if (span && claimed.claim(*span))
      ids.push_back({*span, rated_value(utf8_of_span(text, *span), 0.95), {}});
  });
}

// An 18-character number under a label that fails its check is likely misread.
double labelled_confidence(const std::string& id) {
  // Only an 18-character run of digits and X that fails the resident-id check gets 0.6, which is
  // below kReviewBelow, so it is flagged. Any other labelled value gets 0.85.
  const bool resident_id_shape = id.size() == 18 && id.find(' ') == std::string::npos;
  if (resident_id_shape && !is_valid_chinese_resident_id(id) &&
      id.find_first_not_of("0123456789Xx") == std::string::npos)
    return 0.6;
  return 0.85;
}

void add_labelled_ids(const icu::UnicodeString& text, ClaimedSpans& claimed,
                      std::vector<FoundValue>& ids) {
  for (const auto& labelled : find_labelled_values(text, id_labels(), ~0u)) {
    const auto span = match_at_start(id_value(), text, labelled.value);
    // If no id-shaped text is found in the label's value, or that text overlaps a claimed span,
    // the label is skipped.
    if (!span || claimed.overlaps(*span)) continue;
    const std::string id = utf8_of_span(text, *span);
    // A value needs a digit and at least four ASCII letters or digits, so "No. 12" and "Reference
    // Guide" are not taken.
    if (!has_digit(id) || alphanumeric_count(id) < 4 || is_fraction(id)) continue;
    // The result of claim is not checked, because the overlap test above already passed.
    claimed.claim(*span);
    ids.push_back({*span, rated_value(id, labelled_confidence(id)), {}});
  }
}

}  // namespace

ValueList find_id_numbers(const icu::UnicodeString& text, ClaimedSpans& claimed) {
  std::vector<FoundValue> ids;
  add_resident_ids(text, claimed, ids);
  add_ibans(text, claimed, ids);
  add_labelled_ids(text, claimed, ids);
  return in_text_order(std::move(ids));
}

}  // namespace kestrova::sidecar
