#pragma once
// The languages a page is read with, chosen by its script. Reading with more
// languages than the page holds costs accuracy: a Chinese page read with
// English beside it loses names, a French one read with Chinese beside it
// gains stray Han characters.
#include <string_view>

namespace kestrova::sidecar {

// Tesseract's "+"-joined language names for a script as orientation detection
// names it ("Latin", "Han"...); every language for an unknown or empty one.
std::string_view languages_for_script(std::string_view script);

// Every language the sidecar reads, for pages whose script is not known.
inline constexpr std::string_view kAllOcrLanguages = "eng+fra+chi_sim";

}  // namespace kestrova::sidecar
