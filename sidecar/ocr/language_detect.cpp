#include "sidecar/ocr/language_detect.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace kestrova::sidecar {

namespace {

// Function words frequent in one language and rare in the other.
constexpr std::array<std::string_view, 24> kEnglishWords = {
    "the", "and", "of", "to", "is",  "are",  "was",  "for", "with", "this", "that",  "from",
    "by",  "at",  "be", "it", "you", "your", "have", "has", "will", "not",  "which", "shall"};
constexpr std::array<std::string_view, 25> kFrenchWords = {
    "le",  "la",   "les", "des", "de", "du",    "et",  "est", "une",  "un",  "pour", "dans", "par",
    "sur", "avec", "au",  "aux", "ce", "cette", "qui", "que", "sont", "pas", "nous", "vous"};
// Letters that English words do not carry.
constexpr std::string_view kFrenchLetters = "àâçéèêëîïôûùüÿœ";
// A script counts only past this share of the text's letters: recognition
// reads a speck as a stray Han character, or a seal's stroke as a Latin one.
constexpr int kMinScriptPercent = 1;

// Recognition reads a dash on a map or a drawing as this character, "one".
constexpr UChar32 kHanOne = 0x4E00;

struct Tally {
  int han = 0;
  // Han characters in runs of two or more, not all "one": written Chinese.
  int han_in_words = 0;
  // Han characters standing alone between other characters, not "one".
  int lone_han = 0;
  int latin_letters = 0;
  int english = 0;
  int french = 0;
};

template <size_t N>
bool listed(const std::array<std::string_view, N>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool has_french_letter(const std::string& word) {
  for (int32_t i = 0, n = static_cast<int32_t>(word.size()); i < n;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(word.data(), i, n, c);
    if (c >= 0x80 && kFrenchLetters.find(word.substr(start, i - start)) != std::string_view::npos)
      return true;
  }
  return false;
}

void count_word(const std::string& word, Tally& tally) {
  if (word.empty()) return;
  if (listed(kEnglishWords, word)) ++tally.english;
  if (listed(kFrenchWords, word) || has_french_letter(word)) ++tally.french;
}

void append_lower(std::string& word, UChar32 c) {
  char buffer[U8_MAX_LENGTH];
  int32_t length = 0;
  [[maybe_unused]] UBool failed = false;  // a lower-case letter always fits
  U8_APPEND(buffer, length, U8_MAX_LENGTH, u_tolower(c), failed);
  word.append(buffer, static_cast<size_t>(length));
}

// A run of consecutive Han characters, counted when it ends.
struct HanRun {
  int length = 0;
  bool only_ones = true;

  void add(UChar32 c) {
    ++length;
    only_ones = only_ones && c == kHanOne;
  }
  void end(Tally& tally) {
    if (!only_ones) (length >= 2 ? tally.han_in_words : tally.lone_han) += length;
    *this = {};
  }
};

Tally tally_text(std::string_view text) {
  Tally tally;
  std::string word;
  HanRun run;
  for (int32_t i = 0, n = static_cast<int32_t>(text.size()); i < n;) {
    UChar32 c;
    U8_NEXT(text.data(), i, n, c);
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = c < 0 ? USCRIPT_INVALID_CODE : uscript_getScript(c, &status);
    if (script == USCRIPT_HAN) {
      ++tally.han;
      run.add(c);
    } else {
      run.end(tally);
    }
    if (script == USCRIPT_LATIN && u_isalpha(c)) {
      ++tally.latin_letters;
      append_lower(word, c);
      continue;
    }
    count_word(word, tally);
    word.clear();
  }
  count_word(word, tally);
  run.end(tally);
  return tally;
}

// The Han characters that show Chinese. A dash on a map or a drawing reads as
// "one", and a mark among Latin words as some lone Han character: beside
// Latin text only runs count, and runs of "one" nowhere. A date or a chapter
// number in Chinese puts lone characters between digits.
int chinese_han(const Tally& tally) {
  return tally.han_in_words + (tally.latin_letters > 0 ? 0 : tally.lone_han);
}

// Whether `letters` of one script make up enough of `all` letters to name a language.
bool shows_script(int letters, int all) {
  return letters > 0 && 100 * static_cast<int64_t>(letters) >= kMinScriptPercent * int64_t{all};
}

}  // namespace

std::vector<std::string> detect_languages(std::string_view utf8) {
  const Tally tally = tally_text(utf8);
  const int letters = tally.han + tally.latin_letters;
  std::vector<std::pair<int, std::string>> latin;  // hits, language
  if (shows_script(tally.latin_letters, letters)) {
    const int lead = std::max(tally.english, tally.french);
    // A language shows when it has at least a third of the leader's hits.
    if (tally.english > 0 && 3 * tally.english >= lead) latin.emplace_back(tally.english, "eng");
    if (tally.french > 0 && 3 * tally.french >= lead) latin.emplace_back(tally.french, "fra");
    if (latin.empty()) latin.emplace_back(0, "eng");
    std::stable_sort(latin.begin(), latin.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
  }
  std::vector<std::string> languages;
  for (auto& [hits, language] : latin) languages.push_back(std::move(language));
  const int han = chinese_han(tally);
  if (shows_script(han, letters)) {
    const auto place = han > tally.latin_letters ? languages.begin() : languages.end();
    languages.insert(place, "chi_sim");
  }
  return languages;
}

double han_share(std::string_view utf8) {
  const Tally tally = tally_text(utf8);
  const int letters = tally.han + tally.latin_letters;
  return letters > 0 ? static_cast<double>(tally.han) / letters : 0;
}

}  // namespace kestrova::sidecar
