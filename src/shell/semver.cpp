/*
 * Parses strict semantic-version text into a SemVer and orders two versions by precedence.
 * parse_semver works from the right: it drops one leading v, cuts build metadata after the first
 * '+', then pre-release identifiers after the first '-', and requires exactly three dot-separated
 * numbers to remain. The anonymous helpers check character classes, split on a separator and read
 * numbers. compare_semver orders by the three numbers, then by the pre-release lists through
 * compare_identifier, and never reads build.
 */
#include "shell/semver.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace kestrova::shell {

namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

bool has_leading_zero(std::string_view digits) { return digits.size() > 1 && digits[0] == '0'; }

// Empty parts are kept, so "1..2" gives three parts with an empty middle one and "" gives one
// empty part; the callers' checks then refuse those.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Rejects "01", and anything that does not fit in 64 bits such as "18446744073709551616", for
// which from_chars reports out of range.
std::optional<uint64_t> number(std::string_view digits) {
  if (!is_digits(digits) || has_leading_zero(digits)) return std::nullopt;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool valid_prerelease(const std::vector<std::string_view>& ids) {
  return std::all_of(ids.begin(), ids.end(), [](std::string_view id) {
    return is_identifier(id) && !(is_digits(id) && has_leading_zero(id));
  });
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_numeric = is_digits(a);
  const bool b_numeric = is_digits(b);
  if (a_numeric != b_numeric)
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  // Without leading zeros the longer number is the larger one, whatever its size.
  if (a_numeric && a.size() != b.size()) return a.size() <=> b.size();
  // Same-length digit strings and alphanumeric ones compare byte by byte, so "RC" sorts before
  // "rc".
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  if (text.starts_with('v')) text.remove_prefix(1);
  SemVer version;
  // Build metadata is cut off first, so a '-' inside it, as in "1.0.0+build-7", is not taken for a
  // pre-release.
  const size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    const std::string_view build = text.substr(plus + 1);
    const auto ids = split(build, '.');
    if (!std::all_of(ids.begin(), ids.end(), is_identifier)) return std::nullopt;
    version.build = std::string(build);
    text = text.substr(0, plus);
  }
  const size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    const auto ids = split(text.substr(dash + 1), '.');
    if (!valid_prerelease(ids)) return std::nullopt;
    version.prerelease.assign(ids.begin(), ids.end());
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  const auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering compare_semver(const SemVer& a, const SemVer& b) {
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0)
    return c;
  if (a.prerelease.empty() || b.prerelease.empty())
    return a.prerelease.empty() <=> b.prerelease.empty();
  const size_t n = std::min(a.prerelease.size(), b.prerelease.size());
  for (size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a.prerelease[i], b.prerelease[i]); c != 0) return c;
  }
  // A shorter list that matches the start of the other sorts first: rc.1 before rc.1.1.
  return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace kestrova::shell
