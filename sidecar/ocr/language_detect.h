#pragma once
// A guess at the languages of recognised text, among those the sidecar reads:
// "eng", "fra" and "chi_sim" (tesseract's names), the main one first.
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::sidecar {

// Chinese from Han characters; English and French from their commonest small
// words and French accents. Latin text that shows neither counts as English;
// text without letters gives an empty list. A script that makes up less than
// a hundredth of the letters names no language. Beside Latin text, Chinese
// shows only in runs of Han characters: a lone one is a mark read as Han; a
// run of "一" alone, a dash, shows it nowhere.
std::vector<std::string> detect_languages(std::string_view utf8);

// The share of Han characters among the text's Han and Latin letters, 0 to 1;
// 0 for text without letters.
double han_share(std::string_view utf8);

}  // namespace kestrova::sidecar
