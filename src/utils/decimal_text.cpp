#include "utils/decimal_text.h"

#include <algorithm>
#include <charconv>

namespace kestrova {

std::string decimal_text(double value, int decimals) {
  decimals = std::max(decimals, 0);
  // A sign, the 309 digits of the largest double, the point and the decimals.
  std::string text(311 + static_cast<size_t>(decimals), '\0');
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value,
                                          std::chars_format::fixed, decimals);
  text.resize(error == std::errc() ? static_cast<size_t>(end - text.data()) : 0);
  return text;
}

}  // namespace kestrova
