/*
 * Formats and judges figures. number chooses decimals by magnitude and within compares in the
 * figure's better direction. met, target_text and markdown_table build on these to print one
 * Markdown row per figure.
 */
#include "figure.h"

#include "utils/decimal_text.h"

namespace kestrova::bench {
namespace {

std::string number(double value) {
  // For example, 123.4 gives "123", 12.34 gives "12.3" and 1.234 gives "1.23".
  return decimal_text(value, value >= 100 ? 0 : value >= 10 ? 1 : 2);
}

bool within(double value, double limit, Better better) {
  return better == Better::kLower ? value <= limit : value >= limit;
}

}  // namespace

bool Figure::met() const {
  // A missing limit passes, and a ratio target counts only when a reference is named.
  if (limit && !within(value, *limit, better)) return false;
  if (!ratio_limit || reference_name.empty()) return true;
  const std::optional<double> r = ratio();
  // Anything found beats a reference that found nothing.
  if (!r) return better == Better::kHigher && value > 0;
  // For example, higher-better with value 80 and reference 100 gives a ratio of 0.8, which meets a
  // ratio_limit of 0.8.
  return within(*r, *ratio_limit, better);
}

std::string Figure::target_text() const {
  const std::string sign = better == Better::kLower ? "≤ " : "≥ ";
  std::string text;
  if (limit) text = sign + number(*limit) + " " + unit;
  if (ratio_limit) text += (text.empty() ? "" : ", ") + sign + number(*ratio_limit) + "×";
  return text.empty() ? "—" : text;
}

std::string markdown_table(const std::vector<Figure>& figures) {
  std::string table =
      "| figure | value | reference | ratio | target | met | peak memory |\n"
      "|---|---:|---|---:|---|:-:|---:|\n";
  for (const auto& f : figures) {
    const bool has_reference = !f.reference_name.empty();
    table += "| " + f.name + " | " + number(f.value) + " " + f.unit + " | " +
             (has_reference ? f.reference_name + ": " + number(f.reference) + " " + f.unit : "—") +
             " | " + (has_reference && f.ratio() ? number(*f.ratio()) + "×" : "—") + " | " +
             f.target_text() + " | " +
             (f.limit || f.ratio_limit ? (f.met() ? "yes" : "**no**") : "—") + " | " +
             number(static_cast<double>(f.peak_kib) / 1024.0) + " MiB |\n";
  }
  return table;
}

}  // namespace kestrova::bench
