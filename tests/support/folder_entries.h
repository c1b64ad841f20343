#pragma once
// What a folder holds, for tests that check nothing else was left behind.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace kestrova::testing {

// Every entry below `root`, hidden ones and folders included, links not
// followed, as paths relative to `root`.
std::set<std::string> entries_under(const std::filesystem::path& root);

// What a start may leave of a restore in the data folder only until the
// restore is done: the staged files and the library kept from before it, by
// name, sorted.
std::vector<std::string> restore_files_left(const std::filesystem::path& data_dir);

}  // namespace kestrova::testing
