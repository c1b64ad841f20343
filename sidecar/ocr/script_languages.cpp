#include "sidecar/ocr/script_languages.h"

namespace kestrova::sidecar {

// French first: its model reads English pages as well as English does, while
// English loses French accents; English behind it takes the words French doubts.
std::string_view languages_for_script(std::string_view script) {
  if (script == "Latin") return "fra+eng";
  if (script == "Han") return "chi_sim";
  return kAllOcrLanguages;
}

}  // namespace kestrova::sidecar
