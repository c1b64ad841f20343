#pragma once
// Tidying of what the recogniser answers, so that recognised text reads like
// a text layer: Chinese without the spaces it puts between characters, no
// trailing spaces, at most one blank line in a row, no surrounding white space.
#include <string>
#include <string_view>

namespace kestrova::sidecar {

std::string tidy_recognised_text(std::string_view raw);

}  // namespace kestrova::sidecar
