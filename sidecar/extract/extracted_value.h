#pragma once
// One value that extraction found, with how sure the rule that found it is,
// and the lists of them that the reply carries.
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sidecar/extract/pattern.h"

namespace kestrova::sidecar {

// Values found with less confidence than this are flagged for the user's review.
inline constexpr double kReviewBelow = 0.8;

struct ExtractedValue {
  std::string value;
  double confidence = 0;
  bool needs_review = true;
};

// A value whose review flag follows from its confidence, rounded to hundredths.
ExtractedValue rated_value(std::string value, double confidence);

// {value, confidence, needs_review}, in that order.
nlohmann::ordered_json to_json(const ExtractedValue& value);

// Values in order of first appearance, each once: a repeat (same key) only
// raises the kept entry's confidence.
class ValueList {
 public:
  // `key` decides what counts as a repeat; empty means the value with its
  // case folded and white space collapsed.
  void add(ExtractedValue value, std::string key = {});
  const std::vector<ExtractedValue>& values() const { return values_; }
  nlohmann::ordered_json to_json() const;

 private:
  std::vector<ExtractedValue> values_;
  std::map<std::string, size_t> index_of_key_;
};

// A value with where it was found, for fields that several rules fill.
struct FoundValue {
  TextSpan span;
  ExtractedValue value;
  std::string key;  // as for ValueList::add
};

// The values in the order they stand in the text.
ValueList in_text_order(std::vector<FoundValue> found);

}  // namespace kestrova::sidecar
