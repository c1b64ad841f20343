/*
 * Finds e-mail addresses and phone numbers, claiming each stretch so that later fields skip it.
 * Phone forms are tried one after another in a fixed order, so a stretch that two forms match goes
 * to the earlier one. PhoneLabels finds all labels once per text, so each number's label check is
 * a binary search.
 */
#include "sidecar/extract/contact_fields.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "sidecar/extract/line_bounds.h"

namespace kestrova::sidecar {

namespace {

struct PhoneForm {
  const Pattern& pattern;
  double confidence;
};

// A number stands alone: no letter, digit or "+" just before it, and no
// digit right before or after it, even across one separator.
std::string standing_alone(std::string_view number) {
  // The lookbehind's second branch refuses a number whose first digit follows a digit and one
  // separator, so the tail of a longer digit run is not read as a number of its own.
  return "(?<![\\p{N}\\p{L}+]|\\p{N}[ .\\-])" + std::string(number) + "(?![ .\\-]?\\p{N})";
}

const std::vector<PhoneForm>& phone_forms() {
  static const Pattern international(
      standing_alone("(?:\\+|00)\\d{1,3}(?:[ .\\-\\u00A0]?\\(?\\d{1,4}\\)?){2,6}"));
  static const Pattern french(standing_alone("0[1-9](?:[ .\\-\\u00A0]?\\d{2}){4}"));
  static const Pattern chinese_mobile(standing_alone("1[3-9]\\d[ \\-]?\\d{4}[ \\-]?\\d{4}"));
  static const Pattern chinese_landline(
      standing_alone("(?:\\(0\\d{2,3}\\)|0\\d{2,3}-)[ ]?\\d{7,8}"));
  static const Pattern north_american(
      standing_alone("(?:\\(\\d{3}\\)[ ]?|\\d{3}[ .\\-])\\d{3}[ .\\-]\\d{4}"));
  static const Pattern british(standing_alone("0\\d{2,4}[ ]\\d{3,4}[ ]?\\d{3,4}"));
  // Each form claims its matches before the next form runs, so the order of this list decides
  // which form and confidence a shared stretch gets.
  static const std::vector<PhoneForm> forms = {{international, 0.85},  {french, 0.85},
                                               {chinese_mobile, 0.85}, {chinese_landline, 0.8},
                                               {north_american, 0.75}, {british, 0.75}};
  return forms;
}

const Pattern& phone_label() {
  static const Pattern label(
      "(?i)(?<![\\p{L}])(?:tel|tél|phone|telephone|téléphone|mobile|portable|cell|fax|gsm)"
      "(?![\\p{L}])|电话|手机|传真|联系方式");
  return label;
}

std::string digits_of(const std::string& number) {
  std::string digits;
  for (char c : number)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

bool is_line_break(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }

// Where the phone labels of a text stand, found once for all its numbers.
class PhoneLabels {
 public:
  explicit PhoneLabels(const icu::UnicodeString& text) : lines_(text, is_line_break) {
    for_each_match(phone_label(), text,
                   [&](const icu::RegexMatcher& m) { starts_.push_back(group_span(m).start); });
  }

  // True when a label stands earlier on the line that `span` starts on.
  bool label_before(TextSpan span) const {
    const int32_t line_start = lines_.line_start(span.start);
    const auto first_on_line = std::lower_bound(starts_.begin(), starts_.end(), line_start);
    // Only the first label at or after the line start needs checking. With labels at 3 and 40 and
    // a line starting at 0, a number at 25 finds 3 and gets true; a number at 2 also finds 3 and
    // gets false.
    return first_on_line != starts_.end() && *first_on_line < span.start;
  }

 private:
  LineBounds lines_;
  std::vector<int32_t> starts_;  // ascending
};

}  // namespace

ValueList find_emails(const icu::UnicodeString& text, ClaimedSpans& claimed) {
  static const Pattern email(
      "(?<![\\p{L}\\p{N}._%+\\-])[A-Za-z0-9._%+\\-]+@[A-Za-z0-9\\-]+(?:\\.[A-Za-z0-9\\-]+)*"
      "\\.[A-Za-z]{2,24}(?![\\p{L}\\p{N}\\-])");
  ValueList emails;
  for_each_match(email, text, [&](const icu::RegexMatcher& m) {
    if (claimed.claim(group_span(m))) emails.add(rated_value(group_text(m), 0.95));
  });
  return emails;
}

ValueList find_phones(const icu::UnicodeString& text, ClaimedSpans& claimed) {
  const PhoneLabels labels(text);
  std::vector<FoundValue> found;
  for (const auto& form : phone_forms()) {
    for_each_match(form.pattern, text, [&](const icu::RegexMatcher& m) {
      const std::string number = group_text(m);
      const size_t digits = digits_of(number).size();
      // The digit count is checked before claiming, so a rejected match leaves its stretch free
      // for later forms and fields.
      if (digits < 8 || digits > 15 || !claimed.claim(group_span(m))) return;
      // A French number after "Tél :" rates 0.85 + 0.1 = 0.95; the cap keeps any form from going
      // higher.
      const double bonus = labels.label_before(group_span(m)) ? 0.1 : 0.0;
      found.push_back({group_span(m), rated_value(number, std::min(0.95, form.confidence + bonus)),
                       digits_of(number)});
    });
  }
  // Matches were gathered form by form, so in_text_order puts them back in the order of the text.
  return in_text_order(std::move(found));
}

}  // namespace kestrova::sidecar
