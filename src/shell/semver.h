#pragma once
// Semantic versions ("1.2.3", "2.0.0-rc.1+build.5") and their precedence.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::shell {

struct SemVer {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a release
  std::string build;                    // ignored by the ordering
};

// The version, or nullopt unless `text` is a strict semantic version. One
// leading "v" is allowed, as release tags carry it.
std::optional<SemVer> parse_semver(std::string_view text);

// Semantic-version precedence: a pre-release sorts before its release;
// numeric identifiers sort numerically and before alphanumeric ones.
std::strong_ordering compare_semver(const SemVer& a, const SemVer& b);

}  // namespace kestrova::shell
