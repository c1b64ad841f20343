/*
 * Gathers people's names from labelled values, from a surname label paired with a given-name
 * label, and from Latin names after a courtesy title. find_labelled_values reports each label by
 * capture group, numbered as NameKind. name_at then reads a Han or Latin name at the start of the
 * value. latin_words and han_name_of drop titles, cut at field words and reject company or
 * organisation names. Only the first surname and the first given-names value are kept until
 * pair_surname_with_given_names joins them. Titled names overlapping a claimed stretch are passed
 * over, and all results go through in_text_order.
 */
#include "sidecar/extract/person_names.h"

#include <unicode/locid.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sidecar/extract/labelled_values.h"

namespace kestrova::sidecar {

namespace {

// Each value equals the number of its capture group in name_labels, from 1. Reordering either one
// breaks the other.
enum NameKind : int32_t {
  kNotAPerson = 1,
  kSurname,
  kGivenNames,
  kFullName,
  kIntroducedName,
  kChineseFullName,
  kContractParty
};

// Group 1 lists names that are not a person's ("company name", "nom de famille" is not among
// them). The search consumes such a label whole, so its "name" or "nom" is not matched again as a
// name label. The lookarounds make each Latin label a whole word. The Han labels sit outside the
// case-insensitive part.
const Pattern& name_labels() {
  static const Pattern labels(
      "(?<![\\p{L}])(?i:"
      "((?:company|business|file|user|product|bank|brand|street|account|trade|maiden|domain|host)"
      "\\s*name|raison\\s+sociale|nom\\s+(?:de\\s+l['’]entreprise|du\\s+fichier|commercial"
      "|de\\s+la\\s+société|d['’]utilisateur|de\\s+jeune\\s+fille))"
      "|(surname|last\\s+name|family\\s+name|nom\\s+de\\s+famille|nom\\s+de\\s+naissance"
      "|nom\\s+d['’]usage|nom)"
      "|((?:given|first)\\s+names?(?:\\(s\\))?|forenames?|prénoms?(?:\\(s\\))?|prenoms?)"
      "|(full\\s+name|name\\s+of\\s+(?:the\\s+)?holder|holder['’]?s?\\s+name|account\\s+holder"
      "|card\\s*holder|holder|(?:client|customer|patient|employee|applicant)\\s+name|applicant"
      "|name(?:\\(s\\))?|nom\\s+complet|nom\\s+et\\s+prénoms?|prénom\\s+et\\s+nom"
      "|nom\\s+du\\s+titulaire|titulaire)"
      // Wordings of letters and certificates that a person's name follows.
      "|((?:je\\s+|nous\\s+)?soussigné(?:e|s|es)?,?|the\\s+undersigned,?"
      "|(?:hereby\\s+)?(?:confirms?|certif(?:y|ies)|attests?|declares?)\\s+that"
      "|(?:atteste|certifie|confirme|déclare)(?:nt)?\\s+que|signed\\s+by|signée?\\s+par"
      "|représentée?\\s+par)"
      ")(?![\\p{L}])"
      "|(姓名|联系人|申请人|持卡人|收件人|法定代表人|持有人)"
      // The parties of a contract, the role sometimes repeated in brackets: "出租方（甲方）：".
      // Prose names them too ("甲方应当…"), so only a colon or a line's end makes them labels.
      // The class before them only spares trying each on every other character.
      "|(?=[出承甲乙房租买卖借贷委受担代经负签立投被])"
      "((?:出租方|承租方|出租人|承租人|甲方|乙方|房东|租客|买方|卖方|出卖人|买受人|借款人|出借人"
      "|贷款人|委托人|受托人|担保人|代理人|经办人|负责人|签字人|立约人|投保人|被保险人|受益人)"
      "(?:[（(][^）)\\n]{1,6}[）)])?)");
  return labels;
}

// A capital-initial word plus up to four more, each optionally after one lowercase particle,
// optionally after a title. Only ASCII spaces join words, so a tab or line break ends the name.
const Pattern& latin_name() {
  static const Pattern name(
      "(?:(?i:mr|mrs|ms|miss|dr|prof|mme|mlle|monsieur|madame|mademoiselle)\\.?[ ]+)?"
      "\\p{Lu}[\\p{L}'’\\-.]*(?:[ ]+(?:(?:de|du|des|van|von|der|den|da|di|del|la|le|bin|ibn|el)"
      "[ ]+)?\\p{Lu}[\\p{L}'’\\-.]*){0,4}");
  return name;
}

// Two to eight Han characters or middle dots. han_name_of shortens or rejects the run afterwards.
const Pattern& han_name() {
  static const Pattern name("\\p{Han}[\\p{Han}·]{1,7}");
  return name;
}

// Matches the title and the blanks after it only when a capital follows. "M." and "Me" sit outside
// (?i:), so a lowercase "me" in prose is no title.
const Pattern& courtesy_title() {
  static const Pattern title(
      "(?<![\\p{L}])(?:(?i:mr|mrs|ms|miss|dr|prof|mme|mlle|monsieur|madame|mademoiselle)\\.?|M\\."
      "|Me\\.?)[ \\t]+(?=\\p{Lu})");
  return title;
}

// Compared after lower_word drops trailing dots, so "Mme." and "M." match "mme" and "m".
constexpr std::string_view kTitles[] = {"mr",       "mrs",    "ms",          "miss", "dr",
                                        "prof",     "m",      "me",          "mme",  "mlle",
                                        "monsieur", "madame", "mademoiselle"};

// A value holding one of these names a company, not a person.
constexpr std::string_view kCompanyWords[] = {"ltd",  "limited", "inc", "llc", "plc", "corp",
                                              "gmbh", "sarl",    "sas", "sa",  "co",  "company"};

// Words that start the next field on a line, in lower case.
constexpr std::string_view kStopWords[] = {
    "date",        "born",        "birth",   "né",      "née",  "sex",      "sexe",      "gender",
    "nationality", "nationalité", "address", "adresse", "tel",  "tél",      "phone",     "email",
    "e-mail",      "signature",   "dob",     "age",     "id",   "passport", "passeport", "expiry",
    "issued",      "number",      "no",      "place",   "lieu", "height",   "taille"};

// Words that begin a sentence's subject when a wording is followed by no name.
constexpr std::string_view kNotFirstNames[] = {
    "the",  "this", "that",  "these", "those", "our", "we",  "he",  "she",   "they", "it",
    "his",  "her",  "their", "all",   "le",    "la",  "les", "ce",  "cette", "ces",  "il",
    "elle", "ils",  "elles", "nous",  "notre", "son", "sa",  "ses", "leur"};

// A Han run has no spaces, so a field word inside it marks the name's end. For "张三性别男", the cut
// falls at "性别" and leaves "张三".
constexpr std::string_view kHanStopWords[] = {"性别", "民族", "出生", "住址", "电话",
                                              "手机", "身份", "地址", "国籍", "签字",
                                              "签名", "盖章", "日期"};

// A Chinese party that ends in one of these is an organisation.
constexpr std::string_view kHanOrganisationEnds[] = {
    "公司", "集团", "银行", "医院", "学校", "大学", "学院",   "中心",
    "政府", "协会", "工厂", "商店", "酒店", "饭店", "事务所", "局"};

template <size_t N>
bool is_one_of(const std::string& word, const std::string_view (&list)[N]) {
  for (const auto& item : list)
    if (word == item) return true;
  return false;
}

// Lowercases with the root locale and strips trailing dots, colons and commas. "Dr." and "Nom:"
// compare as "dr" and "nom".
std::string lower_word(const icu::UnicodeString& word) {
  icu::UnicodeString lower(word);
  lower.toLower(icu::Locale::getRoot());
  while (!lower.isEmpty() && (lower.endsWith(u".") || lower.endsWith(u":") || lower.endsWith(u",")))
    lower.truncate(lower.length() - 1);
  return to_utf8(lower);
}

bool is_particle(const std::string& word) {
  static constexpr std::string_view kParticles[] = {"de",  "du",  "des", "van", "von",
                                                    "der", "den", "da",  "di",  "del",
                                                    "la",  "le",  "bin", "ibn", "el"};
  return is_one_of(word, kParticles);
}

struct PersonName {
  std::string text;
  size_t words = 0;
};

// The words of a Latin-script name, without a leading courtesy title, up to
// the first word that starts another field.
std::optional<PersonName> latin_words(const icu::UnicodeString& name) {
  // Splits on single spaces. Repeated spaces produce no empty words because an empty piece is
  // skipped.
  std::vector<icu::UnicodeString> words;
  for (int32_t at = 0; at < name.length();) {
    int32_t end = name.indexOf(u' ', at);
    if (end < 0) end = name.length();
    if (end > at) words.emplace_back(name, at, end - at);
    at = end + 1;
  }
  std::vector<icu::UnicodeString> kept;
  for (const auto& word : words) {
    const std::string lower = lower_word(word);
    // A company word before any stop word rejects the whole value, not just that word.
    if (is_one_of(lower, kCompanyWords)) return std::nullopt;
    // Words from the first stop word on belong to the next field.
    if (is_one_of(lower, kStopWords)) break;
    // A title is dropped only when it comes before the first kept word.
    if (kept.empty() && is_one_of(lower, kTitles)) continue;
    kept.push_back(word);
  }
  while (!kept.empty() && is_particle(lower_word(kept.back()))) kept.pop_back();
  if (kept.empty()) return std::nullopt;
  PersonName person;
  for (auto& word : kept) {
    while (word.endsWith(u",")) word.truncate(word.length() - 1);
    // "J." is an initial and keeps its dot; "Smith." ends a sentence.
    if (word.endsWith(u".") && word.countChar32() > 2) word.truncate(word.length() - 1);
    if (!person.text.empty()) person.text += ' ';
    person.text += to_utf8(word);
  }
  // The word count later decides the confidence.
  person.words = kept.size();
  return person;
}

std::optional<PersonName> han_name_of(const icu::UnicodeString& run) {
  int32_t end = run.length();
  for (const auto& stop : kHanStopWords) {
    // The earliest stop word in the run sets the cut.
    const int32_t at = run.indexOf(to_utf16(stop));
    if (at >= 0 && at < end) end = at;
  }
  // After the cut, a name must have 2 to 4 UTF-16 units. A longer run is rejected, not shortened.
  if (end < 2 || end > 4) return std::nullopt;
  const icu::UnicodeString name(run, 0, end);
  for (const auto& organisation_end : kHanOrganisationEnds)
    if (name.endsWith(to_utf16(organisation_end))) return std::nullopt;
  // A Han name counts as one word. Its confidence then rests on the label's kind.
  return PersonName{to_utf8(name), 1};
}

// The name that begins the value, in either script.
std::optional<PersonName> name_at(const icu::UnicodeString& text, TextSpan value) {
  // Han is tried first. A value starting with a Latin capital fails that match and falls through
  // to the Latin pattern.
  if (const auto han = match_at_start(han_name(), text, value))
    return han_name_of(icu::UnicodeString(text, han->start, han->end - han->start));
  if (const auto latin = match_at_start(latin_name(), text, value))
    return latin_words(icu::UnicodeString(text, latin->start, latin->end - latin->start));
  return std::nullopt;
}

// `surname` and `given` hold only the first value of their kind. Every other labelled name goes
// into `found`.
struct LabelledNames {
  std::vector<FoundValue> found;
  std::optional<FoundValue> surname;
  std::optional<FoundValue> given;
};

// A wording ("Je soussignée", "confirms that") is followed by a whole name; a
// single word or a sentence's subject there names no one.
bool is_introduced_name(const PersonName& name) {
  // Only the first word is checked. "This Agreement" has two words, but "this" opens a subject, so
  // it is rejected, and so is any single word.
  const icu::UnicodeString text = to_utf16(name.text);
  int32_t first_end = text.indexOf(u' ');
  if (first_end < 0) first_end = text.length();
  return name.words >= 2 &&
         !is_one_of(lower_word(icu::UnicodeString(text, 0, first_end)), kNotFirstNames);
}

// "Name: Marie Dupont" rates 0.85, "Name: Dupont" rates 0.7, a Han or contract-party label rates
// 0.85, and a name after a wording rates 0.8.
double labelled_confidence(NameKind kind, const PersonName& name) {
  if (kind == kIntroducedName) return 0.8;
  return name.words >= 2 || kind == kChineseFullName || kind == kContractParty ? 0.85 : 0.7;
}

void take_labelled(const icu::UnicodeString& text, LabelledNames& names) {
  // Han name labels and wordings are loose. A wording such as "confirms that" is followed by its
  // name without a colon.
  const uint32_t loose = (1u << kChineseFullName) | (1u << kIntroducedName);
  for (const auto& labelled : find_labelled_values(text, name_labels(), loose)) {
    // Labels such as "company name" are matched only so they are passed over.
    if (labelled.kind == kNotAPerson) continue;
    const auto name = name_at(text, labelled.value);
    if (!name || (labelled.kind == kIntroducedName && !is_introduced_name(*name))) continue;
    const double confidence = labelled_confidence(static_cast<NameKind>(labelled.kind), *name);
    FoundValue found{labelled.value, rated_value(name->text, confidence), {}};
    // Surname or given-names labels after the first of each kind are discarded, not added as
    // separate names.
    if (labelled.kind == kSurname && !names.surname) {
      names.surname = found;
    } else if (labelled.kind == kGivenNames && !names.given) {
      names.given = found;
    } else if (labelled.kind != kSurname && labelled.kind != kGivenNames) {
      names.found.push_back(found);
    }
  }
}

// Joins given names and surname, given names first, at 0.85. The result is placed at the earlier
// of the two value spans. A surname alone rates 0.7, and given names without a surname are
// dropped.
void pair_surname_with_given_names(LabelledNames& names) {
  if (names.surname && names.given) {
    const TextSpan first = names.surname->span.start < names.given->span.start ? names.surname->span
                                                                               : names.given->span;
    names.found.push_back(
        {first,
         rated_value(names.given->value.value + " " + names.surname->value.value, 0.85),
         {}});
  } else if (names.surname) {
    names.found.push_back({names.surname->span, rated_value(names.surname->value.value, 0.7), {}});
  }
}

void take_titled(const icu::UnicodeString& text, const ClaimedSpans& claimed,
                 std::vector<FoundValue>& found) {
  for_each_match(courtesy_title(), text, [&](const icu::RegexMatcher& m) {
    // The name must begin right where the title and its blanks end.
    const TextSpan rest{group_span(m).end, text.length()};
    const auto span = match_at_start(latin_name(), text, rest);
    // Only the name's span is checked against the claims, not the title's.
    if (!span || claimed.overlaps(*span)) return;
    const auto name = latin_words(icu::UnicodeString(text, span->start, span->end - span->start));
    // Two or more words rate 0.75 and one word rates 0.6. A name rejected by latin_words adds
    // nothing.
    if (name) found.push_back({*span, rated_value(name->text, name->words >= 2 ? 0.75 : 0.6), {}});
  });
}

}  // namespace

ValueList find_person_names(const icu::UnicodeString& text, const ClaimedSpans& claimed) {
  LabelledNames names;
  take_labelled(text, names);
  pair_surname_with_given_names(names);
  take_titled(text, claimed, names.found);
  // Labelled, paired and titled names are gathered in one list before ordering.
  return in_text_order(std::move(names.found));
}

}  // namespace kestrova::sidecar
