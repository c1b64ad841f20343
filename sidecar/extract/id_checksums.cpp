/*
 * Validates two kinds of identifier by structure and check digits, testing ASCII characters only.
 * is_valid_iban removes spaces and checks the country code against a length table. It then
 * requires a mostly numeric account part and runs the mod-97 check on the rearranged string.
 * is_valid_chinese_resident_id takes a weighted sum of the first 17 digits and compares its mod-11
 * check character with the 18th. It then checks the first digit and the embedded birth date.
 */
#include "sidecar/extract/id_checksums.h"

#include <chrono>
#include <string>

namespace kestrova::sidecar {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

struct IbanCountry {
  std::string_view code;
  size_t length;
};

// The ISO 13616 registry: each country's IBANs have one length.
constexpr IbanCountry kIbanCountries[] = {
    {"AD", 24}, {"AE", 23}, {"AL", 28}, {"AT", 20}, {"AZ", 28}, {"BA", 20}, {"BE", 16}, {"BG", 22},
    {"BH", 22}, {"BI", 27}, {"BR", 29}, {"BY", 28}, {"CH", 21}, {"CR", 22}, {"CY", 28}, {"CZ", 24},
    {"DE", 22}, {"DJ", 27}, {"DK", 18}, {"DO", 28}, {"EE", 20}, {"EG", 29}, {"ES", 24}, {"FI", 18},
    {"FK", 18}, {"FO", 18}, {"FR", 27}, {"GB", 22}, {"GE", 22}, {"GI", 23}, {"GL", 18}, {"GR", 27},
    {"GT", 28}, {"HR", 21}, {"HU", 28}, {"IE", 22}, {"IL", 23}, {"IQ", 23}, {"IS", 26}, {"IT", 27},
    {"JO", 30}, {"KW", 30}, {"KZ", 20}, {"LB", 28}, {"LC", 32}, {"LI", 21}, {"LT", 20}, {"LU", 20},
    {"LV", 21}, {"LY", 25}, {"MC", 27}, {"MD", 24}, {"ME", 22}, {"MK", 19}, {"MN", 20}, {"MR", 27},
    {"MT", 31}, {"MU", 30}, {"NI", 28}, {"NL", 18}, {"NO", 15}, {"OM", 23}, {"PK", 24}, {"PL", 28},
    {"PS", 29}, {"PT", 25}, {"QA", 29}, {"RO", 24}, {"RS", 22}, {"RU", 33}, {"SA", 24}, {"SC", 31},
    {"SD", 18}, {"SE", 24}, {"SI", 19}, {"SK", 24}, {"SM", 27}, {"SO", 23}, {"ST", 25}, {"SV", 28},
    {"TL", 23}, {"TN", 24}, {"TR", 26}, {"UA", 29}, {"VA", 22}, {"VG", 24}, {"XK", 20}, {"YE", 30},
};

bool has_registered_length(std::string_view compact) {
  for (const auto& country : kIbanCountries)
    if (compact.substr(0, 2) == country.code) return compact.size() == country.length;
  return false;
}

// Every registered account number is mostly digits; words that happen to
// pass the check (a line of a character table, a heading) are mostly letters.
bool is_mostly_digits(std::string_view account) {
  size_t digits = 0;
  for (char c : account)
    if (is_digit(c)) ++digits;
  // At least half must be digits: "0001234567" passes with 10 of 10, and "ABCDEFGH12" fails with 2
  // of 10.
  return digits * 2 >= account.size();
}

// Region codes begin with 1 to 9 (no province is numbered 0x), and digits 7 to
// 14 are the holder's birth date.
bool has_region_and_birth_date(std::string_view id) {
  // Called only after the first 17 characters were checked as digits. Characters 7 to 10 are the
  // year, 11 and 12 the month, and 13 and 14 the day, so "…19900307…" gives 1990-03-07.
  if (id[0] == '0') return false;
  const auto number = [&](size_t at, size_t digits) {
    int value = 0;
    for (size_t i = at; i < at + digits; ++i) value = value * 10 + (id[i] - '0');
    return value;
  };
  const int year = number(6, 4);
  const std::chrono::year_month_day birth{
      std::chrono::year(year), std::chrono::month(number(10, 2)), std::chrono::day(number(12, 2))};
  return year >= 1900 && year <= 2100 && birth.ok();
}

}  // namespace

bool is_valid_iban(std::string_view iban) {
  std::string compact;
  for (char c : iban)
    if (c != ' ') compact += c;
  // Bounds the length before compact[0] to compact[3] are read.
  if (compact.size() < 15 || compact.size() > 34) return false;
  if (!is_upper(compact[0]) || !is_upper(compact[1]) || !is_digit(compact[2]) ||
      !is_digit(compact[3]) || !has_registered_length(compact) ||
      !is_mostly_digits(std::string_view(compact).substr(4)))
    return false;
  // Moves the country code and check digits to the end. Each letter counts as two digits (A is 10,
  // Z is 35) and is folded in by multiplying by 100.
  const std::string rearranged = compact.substr(4) + compact.substr(0, 4);
  int remainder = 0;
  for (char c : rearranged) {
    if (is_digit(c)) {
      remainder = (remainder * 10 + (c - '0')) % 97;
    } else if (is_upper(c)) {
      remainder = (remainder * 100 + (c - 'A' + 10)) % 97;
    } else {
      return false;
    }
  }
  // The remainder is reduced at every step, so the int stays small; a valid IBAN leaves exactly 1.
  return remainder == 1;
}

bool is_valid_chinese_resident_id(std::string_view id) {
  static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  static constexpr char kCheck[11] = {'1', '0', 'X', '9', '8', '7', '6', '5', '4', '3', '2'};
  if (id.size() != 18) return false;
  int sum = 0;
  for (size_t i = 0; i < 17; ++i) {
    if (!is_digit(id[i])) return false;
    sum += (id[i] - '0') * kWeights[i];
  }
  // A lower-case x counts as X.
  const char last = id[17] == 'x' ? 'X' : id[17];
  return kCheck[sum % 11] == last && has_region_and_birth_date(id);
}

}  // namespace kestrova::sidecar
