#include "sidecar/extract/person_names.h"

#include <unicode/locid.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sidecar/extract/labelled_values.h"

namespace kestrova::sidecar {

namespace {

enum NameKind : int32_t { kNotAPerson = 1, kSurname, kGivenNames, kFullName, kChineseFullName };

const Pattern& name_labels() {
  static const Pattern labels(
      "(?i)(?<![\\p{L}])(?:"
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
      ")(?![\\p{L}])"
      "|(姓名|联系人|申请人|持卡人|收件人|法定代表人|持有人)");
  return labels;
}

const Pattern& latin_name() {
  static const Pattern name(
      "(?:(?i:mr|mrs|ms|miss|dr|prof|mme|mlle|monsieur|madame|mademoiselle)\\.?[ ]+)?"
      "\\p{Lu}[\\p{L}'’\\-.]*(?:[ ]+(?:(?:de|du|des|van|von|der|den|da|di|del|la|le|bin|ibn|el)"
      "[ ]+)?\\p{Lu}[\\p{L}'’\\-.]*){0,4}");
  return name;
}

const Pattern& han_name() {
  static const Pattern name("\\p{Han}[\\p{Han}·]{1,7}");
  return name;
}

const Pattern& courtesy_title() {
  static const Pattern title(
      "(?<![\\p{L}])(?:(?i:mr|mrs|ms|miss|dr|prof|mme|mlle|monsieur|madame|mademoiselle)\\.?|M\\."
      "|Me\\.?)[ \\t]+(?=\\p{Lu})");
  return title;
}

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

constexpr std::string_view kHanStopWords[] = {"性别", "民族", "出生", "住址", "电话",
                                              "手机", "身份", "地址", "国籍"};

template <size_t N>
bool is_one_of(const std::string& word, const std::string_view (&list)[N]) {
  for (const auto& item : list)
    if (word == item) return true;
  return false;
}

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
    if (is_one_of(lower, kCompanyWords)) return std::nullopt;
    if (is_one_of(lower, kStopWords)) break;
    if (kept.empty() && is_one_of(lower, kTitles)) continue;
    kept.push_back(word);
  }
  while (!kept.empty() && is_particle(lower_word(kept.back()))) kept.pop_back();
  if (kept.empty()) return std::nullopt;
  PersonName person;
  for (auto& word : kept) {
    while (word.endsWith(u".") || word.endsWith(u",")) word.truncate(word.length() - 1);
    if (!person.text.empty()) person.text += ' ';
    person.text += to_utf8(word);
  }
  person.words = kept.size();
  return person;
}

std::optional<PersonName> han_name_of(const icu::UnicodeString& run) {
  int32_t end = run.length();
  for (const auto& stop : kHanStopWords) {
    const int32_t at = run.indexOf(to_utf16(stop));
    if (at >= 0 && at < end) end = at;
  }
  if (end < 2 || end > 4) return std::nullopt;
  return PersonName{to_utf8(icu::UnicodeString(run, 0, end)), 1};
}

// The name that begins the value, in either script.
std::optional<PersonName> name_at(const icu::UnicodeString& text, TextSpan value) {
  if (const auto han = match_at_start(han_name(), text, value))
    return han_name_of(icu::UnicodeString(text, han->start, han->end - han->start));
  if (const auto latin = match_at_start(latin_name(), text, value))
    return latin_words(icu::UnicodeString(text, latin->start, latin->end - latin->start));
  return std::nullopt;
}

struct LabelledNames {
  std::vector<FoundValue> found;
  std::optional<FoundValue> surname;
  std::optional<FoundValue> given;
};

void take_labelled(const icu::UnicodeString& text, LabelledNames& names) {
  for (const auto& labelled : find_labelled_values(text, name_labels(), 1u << kChineseFullName)) {
    if (labelled.kind == kNotAPerson) continue;
    const auto name = name_at(text, labelled.value);
    if (!name) continue;
    const double confidence = name->words >= 2 || labelled.kind == kChineseFullName ? 0.85 : 0.7;
    FoundValue found{labelled.value, rated_value(name->text, confidence), {}};
    if (labelled.kind == kSurname && !names.surname) {
      names.surname = found;
    } else if (labelled.kind == kGivenNames && !names.given) {
      names.given = found;
    } else if (labelled.kind == kFullName || labelled.kind == kChineseFullName) {
      names.found.push_back(found);
    }
  }
}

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
    const TextSpan rest{group_span(m).end, text.length()};
    const auto span = match_at_start(latin_name(), text, rest);
    if (!span || claimed.overlaps(*span)) return;
    const auto name = latin_words(icu::UnicodeString(text, span->start, span->end - span->start));
    if (name) found.push_back({*span, rated_value(name->text, name->words >= 2 ? 0.75 : 0.6), {}});
  });
}

}  // namespace

ValueList find_person_names(const icu::UnicodeString& text, const ClaimedSpans& claimed) {
  LabelledNames names;
  take_labelled(text, names);
  pair_surname_with_given_names(names);
  take_titled(text, claimed, names.found);
  return in_text_order(std::move(names.found));
}

}  // namespace kestrova::sidecar
