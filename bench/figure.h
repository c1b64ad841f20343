#pragma once
// One line of the benchmark table: a measured value, the reference measured
// beside it in the same run, and the target it is held to.
#include <optional>
#include <string>
#include <vector>

namespace kestrova::bench {

enum class Better { kLower, kHigher };

struct Figure {
  std::string name;
  double value = 0;
  std::string unit;  // "ms", "MB/s", ...
  Better better = Better::kLower;
  std::string reference_name;  // empty: no reference
  double reference = 0;        // in `unit`
  // Targets: at most/at least `limit` in `unit`, and a ratio to the reference.
  std::optional<double> limit;
  std::optional<double> ratio_limit;
  long peak_kib = 0;  // filled in by the runner: the group's peak resident memory

  // None when the reference measured nothing (an accuracy of 0 %): no ratio to it exists.
  std::optional<double> ratio() const {
    return reference > 0 ? std::optional<double>(value / reference) : std::nullopt;
  }
  bool met() const;
  std::string target_text() const;
};

// The Markdown table of `figures`.
std::string markdown_table(const std::vector<Figure>& figures);

}  // namespace kestrova::bench
