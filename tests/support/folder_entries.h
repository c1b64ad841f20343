#pragma once
// What a folder holds, for tests that check nothing else was left behind.
#include <filesystem>
#include <set>
#include <string>

namespace kestrova::testing {

// Every entry below `root`, hidden ones and folders included, links not
// followed, as paths relative to `root`.
std::set<std::string> entries_under(const std::filesystem::path& root);

}  // namespace kestrova::testing
