/*
 * Builds the rated values that extraction returns, and lists of them without repeats. rated_value
 * rounds a confidence and derives the review flag from it. ValueList keeps the first entry for
 * each key and only raises its confidence on repeats. in_text_order sorts FoundValues by span
 * start before adding them, so "first" means first in the text.
 */
#include "sidecar/extract/extracted_value.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "sidecar/extract/pattern.h"

namespace kestrova::sidecar {

namespace {

// Case-folds the value, drops leading and trailing white space, and turns each inner run into one
// space: "  Jean\tDUPONT " gives "jean dupont".
std::string folded_key(const std::string& value) {
  icu::UnicodeString text = to_utf16(value);
  text.foldCase();
  icu::UnicodeString collapsed;
  bool pending_space = false;
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    i += U16_LENGTH(c);
    if (u_isUWhiteSpace(c)) {
      pending_space = !collapsed.isEmpty();
      continue;
    }
    if (pending_space) collapsed.append(u' ');
    pending_space = false;
    collapsed.append(c);
  }
  return to_utf8(collapsed);
}

}  // namespace

ExtractedValue rated_value(std::string value, double confidence) {
  // Rules combine their ratings by arithmetic; two decimals are all a rating
  // means, and the reply should not carry the rest as float noise.
  const double rounded = std::round(confidence * 100) / 100;
  // The review flag uses the rounded value, so 0.7996 rounds to 0.8 and is not flagged.
  return {std::move(value), rounded, rounded < kReviewBelow};
}

nlohmann::ordered_json to_json(const ExtractedValue& value) {
  return {{"value", value.value},
          {"confidence", value.confidence},
          {"needs_review", value.needs_review}};
}

void ValueList::add(ExtractedValue value, std::string key) {
  if (key.empty()) key = folded_key(value.value);
  const auto [found, inserted] = index_of_key_.emplace(key, values_.size());
  if (inserted) {
    values_.push_back(std::move(value));
    return;
  }
  ExtractedValue& kept = values_[found->second];
  // The kept entry keeps its text and position. Re-rating through rated_value recomputes its
  // review flag.
  if (value.confidence > kept.confidence) kept = rated_value(kept.value, value.confidence);
}

nlohmann::ordered_json ValueList::to_json() const {
  auto list = nlohmann::ordered_json::array();
  for (const auto& value : values_) list.push_back(sidecar::to_json(value));
  return list;
}

ValueList in_text_order(std::vector<FoundValue> found) {
  std::stable_sort(found.begin(), found.end(), [](const FoundValue& a, const FoundValue& b) {
    return a.span.start < b.span.start;
  });
  ValueList list;
  for (auto& item : found) list.add(std::move(item.value), std::move(item.key));
  return list;
}

}  // namespace kestrova::sidecar
