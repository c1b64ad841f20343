/*
 * Tests extract_key_fields, which reads free text into KeyFields: lists of names, emails, phones,
 * addresses, dates, amounts and id numbers, plus an optional expiry date and issuing authority.
 * Each value has a confidence and a needs_review flag. Table cases pick a list through a pointer
 * to member, and every helper checks that needs_review is set exactly when confidence is below
 * kReviewBelow. Later tests list values that must or must not appear, check that scores are
 * rounded, and check that dense one-line pages are read in linear time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sidecar/extract/key_fields.h"

namespace kestrova::sidecar {
namespace {

// Only the value and the review flag are compared; the exact confidence is checked only through
// the review rule.
struct Want {
  std::string value;
  bool needs_review;
  bool operator==(const Want&) const = default;
};

// Lets gtest print a Want in failure messages, with ", review" marking flagged values.
std::ostream& operator<<(std::ostream& out, const Want& want) {
  return out << '{' << want.value << (want.needs_review ? ", review}" : "}");
}

// Checks the review rule on every value while it collects them, so each list case also tests that
// rule.
std::vector<Want> values_of(const ValueList& list) {
  std::vector<Want> found;
  for (const auto& value : list.values()) {
    EXPECT_EQ(value.needs_review, value.confidence < kReviewBelow) << value.value;
    found.push_back({value.value, value.needs_review});
  }
  return found;
}

struct ListCase {
  std::string_view name;
  std::string_view text;
  // Pointer to the KeyFields list the case checks; the other lists of the same text are ignored.
  ValueList KeyFields::*field;
  std::vector<Want> want;
};

void expect_lists(const std::vector<ListCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the whole list, so both the order and the deduplication matter.
    EXPECT_EQ(values_of(extract_key_fields(c.text).*c.field), c.want);
  }
}

TEST(ExtractKeyFields, FindsNames) {
  // Labelled names score above the review bound, while a lone surname and a name found only
  // through a courtesy title are flagged. A title inside a labelled name is dropped, and the same
  // person found twice is listed once. Company names and the word "name" in prose give no name.
  expect_lists({
      {"English label", "Name: John Smith", &KeyFields::names, {{"John Smith", false}}},
      {"surname and given names make one name",
       "Surname: SMITH\nGiven names: JOHN PAUL",
       &KeyFields::names,
       {{"JOHN PAUL SMITH", false}}},
      {"value on the line after its label",
       "Full name\nAda Lovelace\nBorn 1815",
       &KeyFields::names,
       {{"Ada Lovelace", false}}},
      {"name ends where the next field starts",
       "Name: John Smith Date of birth: 01/01/1990",
       &KeyFields::names,
       {{"John Smith", false}}},
      {"French nom and prénom on one line",
       "Nom : Dupont   Prénom : Marie",
       &KeyFields::names,
       {{"Marie Dupont", false}}},
      {"French surname alone is reviewed", "Nom : DURAND", &KeyFields::names, {{"DURAND", true}}},
      {"Chinese label without colon", "姓名 张伟\n性别 男", &KeyFields::names, {{"张伟", false}}},
      {"Chinese name runs into the next label",
       "姓名：王小明性别：男",
       &KeyFields::names,
       {{"王小明", false}}},
      {"courtesy title is reviewed",
       "Dear Mr. Robert Brown,",
       &KeyFields::names,
       {{"Robert Brown", true}}},
      {"French title",
       "Mme Claire Martin, domiciliée à Lyon",
       &KeyFields::names,
       {{"Claire Martin", true}}},
      {"a title inside a labelled name is dropped, the name kept once",
       "Name: Mr John Smith\nDear Mr John Smith",
       &KeyFields::names,
       {{"John Smith", false}}},
      {"company name is no person", "Company name: Acme Industries", &KeyFields::names, {}},
      {"company under a name label", "Name: ACME Corp Ltd", &KeyFields::names, {}},
      {"the word name in prose", "Please state your name and address.", &KeyFields::names, {}},
  });
}

TEST(ExtractKeyFields, FindsEmailsAndPhones) {
  // Addresses that differ only in case count once, and the first spelling seen is kept. A phone
  // number written two ways is listed once. A number without a label is flagged, and digit runs
  // that belong to dates, IBANs, identity numbers or longer groups are not phones.
  expect_lists({
      {"e-mail in a sentence",
       "Contact: jean.dupont@example.fr.",
       &KeyFields::emails,
       {{"jean.dupont@example.fr", false}}},
      {"Chinese label",
       "邮箱：wang.li@example.cn",
       &KeyFields::emails,
       {{"wang.li@example.cn", false}}},
      {"same address in other case counts once",
       "A.B@Example.com or a.b@example.com",
       &KeyFields::emails,
       {{"A.B@Example.com", false}}},
      {"international with label",
       "Tel: +33 1 23 45 67 89",
       &KeyFields::phones,
       {{"+33 1 23 45 67 89", false}}},
      {"French national", "Tél. : 01 23 45 67 89", &KeyFields::phones, {{"01 23 45 67 89", false}}},
      {"Chinese mobile", "手机：138 0013 8000", &KeyFields::phones, {{"138 0013 8000", false}}},
      {"Chinese landline", "电话：010-12345678", &KeyFields::phones, {{"010-12345678", false}}},
      {"North American without label is reviewed",
       "Call (555) 123-4567 today",
       &KeyFields::phones,
       {{"(555) 123-4567", true}}},
      {"one number in two spellings",
       "+33 1 23 45 67 89 / +33.1.23.45.67.89",
       &KeyFields::phones,
       {{"+33 1 23 45 67 89", false}}},
      {"a number inside a longer run of digit groups",
       "Code 7 01 23 45 67 89 4",
       &KeyFields::phones,
       {}},
      {"dates, IBANs and identity numbers are no phones",
       "2024-01-15 FR76 3000 6000 0112 3456 7890 189 11010519491231002X",
       &KeyFields::phones,
       {}},
  });
}

TEST(ExtractKeyFields, FindsAmountsAndIdNumbers) {
  // An amount needs a currency sign, code or word, before or after the number. No-break spaces
  // come back as plain spaces. Check digits decide identity numbers and IBANs: an unlabelled value
  // that fails its check is dropped, while a labelled one is kept but flagged.
  expect_lists({
      {"euro sign before", "Total: €1,250.00", &KeyFields::amounts, {{"€1,250.00", false}}},
      {"French grouping with the sign after",
       "Montant : 1 250,00 €",
       &KeyFields::amounts,
       {{"1 250,00 €", false}}},
      {"no-break spaces read as spaces",
       "Montant : 1\u202F250,00\u00A0€",
       &KeyFields::amounts,
       {{"1 250,00 €", false}}},
      {"currency code",
       "Paid USD 99.90 and 1.234,56 euros",
       &KeyFields::amounts,
       {{"USD 99.90", false}, {"1.234,56 euros", false}}},
      {"Chinese",
       "金额：人民币5,000元，定金¥3,200",
       &KeyFields::amounts,
       {{"人民币5,000元", false}, {"¥3,200", false}}},
      {"a number without currency", "Total 1250 items", &KeyFields::amounts, {}},
      {"passport number",
       "Passport No. X1234567 issued",
       &KeyFields::id_numbers,
       {{"X1234567", false}}},
      {"Chinese resident identity number with its check",
       "公民身份号码 11010519491231002X",
       &KeyFields::id_numbers,
       {{"11010519491231002X", false}}},
      {"unlabelled number whose check fails", "110105194912310021", &KeyFields::id_numbers, {}},
      {"labelled number whose check fails is reviewed",
       "身份证号：110105194912310021",
       &KeyFields::id_numbers,
       {{"110105194912310021", true}}},
      {"IBAN, stopping before the next word",
       "IBAN FR76 3000 6000 0112 3456 7890 189 BNP",
       &KeyFields::id_numbers,
       {{"FR76 3000 6000 0112 3456 7890 189", false}}},
      {"IBAN whose check fails", "FR00 3000 6000 0112 3456 7890 189", &KeyFields::id_numbers, {}},
      {"French invoice number",
       "N° de facture : FA-2024-0042",
       &KeyFields::id_numbers,
       {{"FA-2024-0042", false}}},
      {"Chinese contract number",
       "合同编号：HT2024-001",
       &KeyFields::id_numbers,
       {{"HT2024-001", false}}},
      {"Chinese label inside a sentence, no colon",
       "本合同编号HT2024-001。",
       &KeyFields::id_numbers,
       {{"HT2024-001", false}}},
      {"digit groups", "SIREN 123 456 789", &KeyFields::id_numbers, {{"123 456 789", false}}},
      {"the word reference in prose", "with reference to the contract", &KeyFields::id_numbers, {}},
  });
}

TEST(ExtractKeyFields, FindsAddressesAndDates) {
  // Address lines below a label, or after the French domicile wording, are joined with ", ".
  // Unlabelled street addresses are flagged. A phone on the same line ends the address, and one
  // date found in several languages is listed once.
  expect_lists({
      {"English label",
       "Address: 221B Baker Street, London NW1 6XE",
       &KeyFields::addresses,
       {{"221B Baker Street, London NW1 6XE", false}}},
      {"French label with street and town on the lines below",
       "Adresse :\n12 rue de la Paix\n75002 Paris",
       &KeyFields::addresses,
       {{"12 rue de la Paix, 75002 Paris", false}}},
      {"French domicile",
       "domicilié au 5 avenue Victor Hugo\n69002 Lyon",
       &KeyFields::addresses,
       {{"5 avenue Victor Hugo, 69002 Lyon", false}}},
      {"Chinese label",
       "地址：北京市朝阳区建国路88号",
       &KeyFields::addresses,
       {{"北京市朝阳区建国路88号", false}}},
      {"English street without label is reviewed",
       "We moved to 1600 Pennsylvania Avenue NW, Washington, DC 20500",
       &KeyFields::addresses,
       {{"1600 Pennsylvania Avenue NW, Washington, DC 20500", true}}},
      {"Chinese street without label is reviewed",
       "公司位于 上海市浦东新区世纪大道100号",
       &KeyFields::addresses,
       {{"上海市浦东新区世纪大道100号", true}}},
      {"the phone on the address line stays a phone",
       "Address: 10 Main St Tel: 020 7946 0958",
       &KeyFields::addresses,
       {{"10 Main St", false}}},
      {"an e-mail address is no postal address",
       "Email address: x@example.com",
       &KeyFields::addresses,
       {}},
      {"dates of every language, once each",
       "Date: 15 January 2024\nLe 15/01/2024\n日期：2024年1月16日",
       &KeyFields::dates,
       {{"2024-01-15", false}, {"2024-01-16", false}}},
  });
  // The phone that ended the address above is still found as a phone.
  EXPECT_EQ(values_of(extract_key_fields("Address: 10 Main St Tel: 020 7946 0958").phones),
            (std::vector<Want>{{"020 7946 0958", false}}));
}

struct SingleCase {
  std::string_view name;
  std::string_view text;
  std::optional<Want> want;
};

// Applies the same review rule to an optional single field; an absent field becomes nullopt.
std::optional<Want> single(const std::optional<ExtractedValue>& value) {
  if (!value) return std::nullopt;
  EXPECT_EQ(value->needs_review, value->confidence < kReviewBelow);
  return Want{value->value, value->needs_review};
}

TEST(ExtractKeyFields, FindsTheExpiryDate) {
  // Under a label above a row of dates, the latest date is taken. For a validity range the end is
  // taken. An ambiguous day order is flagged, and a date or label on its own gives no expiry.
  const SingleCase cases[] = {
      {"passport lines", "Date of issue 01 JAN 2020\nDate of expiry 01 JAN 2030",
       Want{"2030-01-01", false}},
      {"label above a row of dates takes the latest",
       "Date of issue     Date of expiry\n01 JAN 2020       01 JAN 2030",
       Want{"2030-01-01", false}},
      {"French", "Carte valable jusqu'au 14/07/2031", Want{"2031-07-14", false}},
      {"Chinese validity range", "有效期限 2015.03.01-2025.03.01", Want{"2025-03-01", false}},
      {"Chinese label inside a sentence", "本证件有效期至2030年1月1日。",
       Want{"2030-01-01", false}},
      {"ambiguous day order is reviewed", "Expires: 03/04/2026", Want{"2026-04-03", true}},
      {"a date without expiry label", "Invoice date 2024-01-05", std::nullopt},
      {"an expiry label without date", "Validity: ten years", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(single(extract_key_fields(c.text).expiry_date), c.want);
  }
}

TEST(ExtractKeyFields, FindsTheIssuingAuthority) {
  // The value ends at the next field or a trailing date, and a leading article is dropped.
  // Authority names found without a label are flagged.
  const SingleCase cases[] = {
      {"English label", "Issuing authority: Préfecture de Police",
       Want{"Préfecture de Police", false}},
      {"French, without article and trailing date",
       "Délivrée par la Préfecture du Rhône le 12/03/2020", Want{"Préfecture du Rhône", false}},
      {"Chinese label, value ends at the next field",
       "签发机关 北京市公安局朝阳分局  有效期限 2015.03.01-2025.03.01",
       Want{"北京市公安局朝阳分局", false}},
      {"issued by in a sentence", "Issued by the Ministry of Interior on 5 May 2020",
       Want{"Ministry of Interior", false}},
      {"an authority's name without label is reviewed",
       "Certified by the Ministry of Foreign Affairs.", Want{"Ministry of Foreign Affairs", true}},
      {"Chinese authority without label", "盖章：上海市公安局出入境管理局",
       Want{"上海市公安局出入境管理局", true}},
      {"none", "Monthly rent for the flat", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(single(extract_key_fields(c.text).issuing_authority), c.want);
  }
}

// Selects which part of KeyFields a case in the next test reads; kExpiryDate is the only single
// field among them.
enum class Field { kNames, kEmails, kIdNumbers, kAddresses, kExpiryDate };

// Flattens the selected field to its values. The expiry date gives zero or one element, so the
// list and single-field cases are checked the same way.
std::vector<std::string> found_values(const KeyFields& fields, Field field) {
  const auto listed = [](const ValueList& list) {
    std::vector<std::string> values;
    for (const auto& value : list.values()) values.push_back(value.value);
    return values;
  };
  switch (field) {
    case Field::kNames:
      return listed(fields.names);
    case Field::kEmails:
      return listed(fields.emails);
    case Field::kIdNumbers:
      return listed(fields.id_numbers);
    case Field::kAddresses:
      return listed(fields.addresses);
    case Field::kExpiryDate:
      if (!fields.expiry_date) return {};
      return {fields.expiry_date->value};
  }
  // Reached only for a value outside the enumerators, which gives no values.
  return {};
}

bool holds(const std::vector<std::string>& values, std::string_view value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// What a reader of real letters, contracts and listings sees in them, and
// what is not there to see.
TEST(ExtractKeyFields, ReadsWhatAReaderSeesAndInventsNothing) {
  // present values must all be found and absent ones must not. Anything else the text yields is
  // allowed, so each case pins down only the values it names.
  struct Case {
    std::string_view name;
    std::string_view text;
    Field field;
    std::vector<std::string_view> present;
    std::vector<std::string_view> absent;
  };
  // Several cases cover words split across lines. After a hyphen at a line's end, a capital letter
  // keeps the hyphen and a small letter joins the word without it, while e-mail addresses and
  // identifiers keep their own hyphen. Other cases bound address ends and rule out decimals,
  // character tables and sentence-opening wordings.
  const Case cases[] = {
      {"the digits of a decimal are no identity number",
       "Ratio 0.440106199003100004 and 0.001995799147134991",
       Field::kIdNumbers,
       {},
       {"440106199003100004", "001995799147134991"}},
      {"nor are the digits after a decimal comma or before decimals",
       "3,440106199003100004 kg; 440106199003100004.25 m",
       Field::kIdNumbers,
       {},
       {"440106199003100004"}},
      {"an identity number at a sentence's end is one",
       "Numéro 440106199003100004.",
       Field::kIdNumbers,
       {"440106199003100004"},
       {}},
      {"a character table's line is no IBAN",
       "FB35 HEBREW LETTER VAV\nU+FB35\nDE14 GREEK SMALL LETTER",
       Field::kIdNumbers,
       {},
       {"FB35 HEBREW LETTER VAV", "DE14 GREEK SMALL LETTER"}},
      {"an IBAN with letters in its account part",
       "IBAN GB29 NWBK 6016 1331 9268 19",
       Field::kIdNumbers,
       {"GB29 NWBK 6016 1331 9268 19"},
       {}},
      {"a labelled fraction is no identifier",
       "Reference: 0.00199579",
       Field::kIdNumbers,
       {},
       {"0.00199579"}},
      {"a labelled employee ID", "Employee ID: NW-004417", Field::kIdNumbers, {"NW-004417"}, {}},
      {"employee numbers in French and Chinese",
       "Matricule : NW-004417\n工号：NW-004418",
       Field::kIdNumbers,
       {"NW-004417", "NW-004418"},
       {}},
      {"a French identity card number",
       "copie de ma carte d'identité n° 180375012345",
       Field::kIdNumbers,
       {"180375012345"},
       {}},
      {"a French address ends at its town",
       "Je soussigné, domicilié au 12 rue de la Paix, 75002 Paris, atteste que M. Jean Lefèvre",
       Field::kAddresses,
       {"12 rue de la Paix, 75002 Paris"},
       {}},
      {"an address ends before a dash",
       "12 rue des Lilas — pièces jointes",
       Field::kAddresses,
       {"12 rue des Lilas"},
       {}},
      {"an American address ends at its ZIP code",
       "Our office at 500 Maple Street, Ann Arbor, MI 48104 will close",
       Field::kAddresses,
       {"500 Maple Street, Ann Arbor, MI 48104"},
       {}},
      {"an American address whose street number has five digits",
       "Ship to 12345 Main Street, Springfield, IL 62704 by Friday",
       Field::kAddresses,
       {"12345 Main Street, Springfield, IL 62704"},
       {"12345 Main"}},
      {"a labelled address on a range of street numbers",
       "Adresse : 12–14 rue de la Paix, 75002 Paris",
       Field::kAddresses,
       {"12–14 rue de la Paix, 75002 Paris"},
       {"12"}},
      {"a range of street numbers without label",
       "Nos bureaux du 12-14 rue de la Paix, 75002 Paris, ouvrent lundi",
       Field::kAddresses,
       {"12-14 rue de la Paix, 75002 Paris"},
       {"14 rue de la Paix, 75002 Paris"}},
      {"an address ends before a dash without spaces",
       "12 rue des Lilas—pièces jointes",
       Field::kAddresses,
       {"12 rue des Lilas"},
       {}},
      {"a town of several words",
       "8 avenue Foch, 13100 Aix-en-Provence, ci-après",
       Field::kAddresses,
       {"8 avenue Foch, 13100 Aix-en-Provence"},
       {}},
      {"people named in a French attestation",
       "Je soussignée Marie-Hélène Dubois, domiciliée au 12 rue de la Paix, 75002 Paris, "
       "atteste que M. Jean Lefèvre a travaillé chez nous.",
       Field::kNames,
       {"Marie-Hélène Dubois", "Jean Lefèvre"},
       {}},
      {"the person an English letter confirms",
       "This letter confirms that Robert J. Whitaker has been employed since 2019.",
       Field::kNames,
       {"Robert J. Whitaker"},
       {}},
      {"no name where a wording introduces a sentence's subject",
       "We confirm that The Company will pay, and certify that Payment is due.",
       Field::kNames,
       {},
       {"The Company", "Payment"}},
      {"the parties of a Chinese lease",
       "出租方：张伟\n承租方（乙方）：李娜\n甲方：华为公司\n乙方同意。",
       Field::kNames,
       {"张伟", "李娜"},
       {"华为公司", "同意"}},
      {"a French expiry wording",
       "Le titre de séjour, expirant le 31/03/2027, est joint.",
       Field::kExpiryDate,
       {"2027-03-31"},
       {}},
      {"a Chinese expiry wording around the date",
       "本合同将于2026年6月30日到期。",
       Field::kExpiryDate,
       {"2026-06-30"},
       {}},
      {"a capitalised word after a line's end hyphen keeps the hyphen",
       "Full name: Anna Michigan-\nClaremont",
       Field::kNames,
       {"Anna Michigan-Claremont"},
       {"Anna MichiganClaremont"}},
      {"an e-mail address split at its own hyphen stays whole",
       "Contact : marie-\nclaire.dubois@exemple.fr",
       Field::kEmails,
       {"marie-claire.dubois@exemple.fr"},
       {"marieclaire.dubois@exemple.fr", "claire.dubois@exemple.fr"}},
      {"an employee number split at its own hyphen stays whole",
       "Matricule : NW-\nab4417",
       Field::kIdNumbers,
       {"NW-ab4417"},
       {"NWab4417"}},
      {"a small letter after a line's end hyphen ends a split word",
       "Je soussignée Marie-Hélène Du-\n  bois, atteste",
       Field::kNames,
       {"Marie-Hélène Dubois"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> found = found_values(extract_key_fields(c.text), c.field);
    // Checked one by one so that a failure names the missing value.
    for (const auto value : c.present) EXPECT_TRUE(holds(found, value)) << value;
    for (const auto value : c.absent) EXPECT_FALSE(holds(found, value)) << value;
  }
}

TEST(ExtractKeyFields, RatesWithoutFloatNoise) {
  // Confidences are rounded to two decimals before output, so 0.9399999999999992 prints as 0.94. A
  // raw score just under 0.8 prints as 0.8 and is not flagged, while 0.7949 prints as 0.79 and is.
  EXPECT_EQ(to_json(rated_value("x", 0.9399999999999992)).dump(),
            R"({"value":"x","confidence":0.94,"needs_review":false})");
  EXPECT_EQ(to_json(rated_value("x", 0.7999999999999999)).dump(),
            R"({"value":"x","confidence":0.8,"needs_review":false})");
  EXPECT_EQ(to_json(rated_value("x", 0.7949)).dump(),
            R"({"value":"x","confidence":0.79,"needs_review":true})");
}

}  // namespace
}  // namespace kestrova::sidecar

namespace kestrova::sidecar {
namespace {

// Text of `bytes` made of numbered units, as a dense register or a scan read
// as one long line gives: `unit(i)` is the i-th.
template <class Unit>
std::pair<std::string, size_t> dense_text(size_t bytes, Unit&& unit) {
  // Appends numbered units until the text reaches the requested size, so the last unit may
  // overshoot it. The second member is the number of units, which is how many values the test
  // expects back.
  std::string text;
  size_t count = 0;
  while (text.size() < bytes) text += unit(count++);
  return {text, count};
}

// Left-pads with zeros to width without truncating: digits(42, 7) gives "0000042", and a value
// longer than width comes back whole.
std::string digits(size_t value, int width) {
  std::string out = std::to_string(value);
  // The min keeps the pad count from going negative when the number is already wider than width.
  return std::string(width - std::min<int>(width, static_cast<int>(out.size())), '0') + out;
}

// Each field looks at the line around each of its matches; on a page of one
// long line that must not mean walking the line again per match. The bound is
// loose: a walk per match takes minutes here.
TEST(ExtractKeyFields, ReadsDenseTextInTimeLinearInItsSize) {
  // Half a megabyte of text; the time limit alone tells linear reading from a walk over the line
  // for each match.
  constexpr size_t kBytes = 512 * 1024;
  struct Case {
    std::string_view name;
    std::pair<std::string, size_t> text;
    ValueList KeyFields::*field;
  };
  // Every unit carries a distinct number, so deduplication cannot shrink the count below the
  // number of units.
  const Case cases[] = {
      {"labelled ids on one line",
       dense_text(kBytes, [](size_t i) { return "Passport No: AB" + digits(i, 7) + " "; }),
       &KeyFields::id_numbers},
      {"labelled ids, one per line",
       dense_text(kBytes, [](size_t i) { return "Passport No: AB" + digits(i, 7) + "\n"; }),
       &KeyFields::id_numbers},
      {"labelled phones on one line",
       dense_text(kBytes,
                  [](size_t i) {
                    // Eight zero-padded digits split into four pairs after 06, so each unit is a
                    // distinct phone number of the same shape.
                    const std::string n = digits(i, 8);
                    return "Tel: 06 " + n.substr(0, 2) + " " + n.substr(2, 2) + " " +
                           n.substr(4, 2) + " " + n.substr(6, 2) + " ";
                  }),
       &KeyFields::phones},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    const KeyFields fields = extract_key_fields(c.text.first);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // Every unit must be found exactly once, so the time limit cannot be met by skipping matches.
    EXPECT_EQ((fields.*c.field).values().size(), c.text.second);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
