/*
 * Tests find_dates, which scans UTF-16 text for dates written in English, French and Chinese forms
 * or as numbers. Each date comes back as an ISO string with a confidence, in text order. The scan
 * skips stretches already held in a ClaimedSpans and claims the spans of the dates it takes.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "sidecar/extract/date_matches.h"
#include "sidecar/extract/pattern.h"

namespace kestrova::sidecar {
namespace {

// The defaulted == compares confidence exactly, so each score must equal the literal in the case.
struct FoundDate {
  std::string iso;
  double confidence;
  bool operator==(const FoundDate&) const = default;
};

// Each call starts with no claims, so the whole text is open to the scan.
std::vector<FoundDate> dates_in(std::string_view text) {
  ClaimedSpans claimed;
  std::vector<FoundDate> found;
  for (const auto& date : find_dates(to_utf16(text), claimed))
    found.push_back({date.iso, date.confidence});
  return found;
}

TEST(FindDates, ReadsEnglishFrenchAndChineseFormsIntoIsoDates) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::vector<FoundDate> want;
  };
  // Dates with a written month or in Chinese score 0.95 and numeric forms 0.9. When the day and
  // month are both at most 12 and differ, the date is read day first and scored 0.65: 03/04/2024
  // gives 2024-04-03. Impossible calendar dates, years out of range, mixed separators and digits
  // running into a date give nothing.
  const Case cases[] = {
      {"English day month year", "Signed on 15 January 2024.", {{"2024-01-15", 0.95}}},
      {"English month day, year", "Due January 5th, 2024", {{"2024-01-05", 0.95}}},
      {"upper-case abbreviation as on passports", "15 MAR 2030", {{"2030-03-15", 0.95}}},
      {"dashed abbreviation", "15-Mar-2030", {{"2030-03-15", 0.95}}},
      {"French with 1er", "le 1er mars 2024", {{"2024-03-01", 0.95}}},
      {"French accented month", "fait le 3 février 2023", {{"2023-02-03", 0.95}}},
      {"French abbreviation with dot", "15 févr. 2023", {{"2023-02-15", 0.95}}},
      {"French month without accent", "12 aout 2022", {{"2022-08-12", 0.95}}},
      {"Chinese", "签订日期：2024年3月5日", {{"2024-03-05", 0.95}}},
      {"Chinese with spaces and 号", "2024 年 12 月 1 号", {{"2024-12-01", 0.95}}},
      {"Chinese full-width digits", "２０２４年３月５日", {{"2024-03-05", 0.95}}},
      {"ISO", "2024-03-05", {{"2024-03-05", 0.9}}},
      {"year first with slashes", "2024/3/5", {{"2024-03-05", 0.9}}},
      {"year first with dots", "2015.03.01-2025.03.01", {{"2015-03-01", 0.9}, {"2025-03-01", 0.9}}},
      {"day first, day above 12", "25/12/2023", {{"2023-12-25", 0.9}}},
      {"month first, day above 12", "12/25/2023", {{"2023-12-25", 0.9}}},
      {"ambiguous order read day first, rated low", "03/04/2024", {{"2024-04-03", 0.65}}},
      {"same either way", "05.05.2024", {{"2024-05-05", 0.9}}},
      {"mixed separators are no date", "05/05.2024", {}},
      {"no such day", "31/02/2024", {}},
      {"no such month", "2024-13-01", {}},
      {"29 February of a common year", "29 February 2023", {}},
      {"29 February of a leap year", "29 February 2024", {{"2024-02-29", 0.95}}},
      {"year out of range", "01/01/1850", {}},
      {"digits running on are no date", "12345/06/2024 2024-01-015", {}},
      {"a word that starts like a month", "15 marshmallows 2024", {}},
      {"in text order",
       "Expires 2030-01-01, issued 1 May 2020",
       {{"2030-01-01", 0.9}, {"2020-05-01", 0.95}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dates_in(c.text), c.want);
  }
}

TEST(FindDates, SkipsClaimedStretchesAndClaimsWhatItTakes) {
  const icu::UnicodeString text = to_utf16("ref 2024-01-02 on 2024-03-04");
  ClaimedSpans claimed;
  // Characters 4 to 14 cover the first date, so only the second can be found.
  ASSERT_TRUE(claimed.claim({4, 14}));
  const auto dates = find_dates(text, claimed);
  ASSERT_EQ(dates.size(), 1u);
  EXPECT_EQ(dates[0].iso, "2024-03-04");
  // The date just found is now claimed as well, so even a one-character claim inside it fails.
  EXPECT_TRUE(claimed.overlaps(dates[0].span));
  EXPECT_FALSE(claimed.claim({dates[0].span.start + 1, dates[0].span.start + 2}));
}

}  // namespace
}  // namespace kestrova::sidecar
