#pragma once
// Chinese, Japanese and Korean PDFs often name a standard font without
// embedding it (STSong-Light, "UniGB-UCS2-H"); poppler reads their text
// through the CMaps of the font's character collection, which Debian ships
// apart in poppler-data. Without them that text is lost, silently: poppler
// reads and renders the pages as if they held none.
#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::sidecar {

// Where the distribution's poppler looks for its data.
inline const std::filesystem::path kPopplerDataDir = "/usr/share/poppler";

// The collections ("Adobe-GB1", "Adobe-CNS1", "Adobe-Japan1", "Adobe-Korea1")
// whose CMaps `data_dir`/cMap lacks, in that order; empty when all are there.
std::vector<std::string> missing_cjk_cmaps(const std::filesystem::path& data_dir);

}  // namespace kestrova::sidecar
