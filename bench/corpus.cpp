/*
 * Generates reproducible text from one seeded generator. The constructor builds English and French
 * vocabularies, each made of fixed head words followed by unique invented words, plus a Chinese
 * vocabulary a quarter of that size, and the running sums of the Zipf weights 1/rank. zipf_rank
 * samples those sums, and document_text strings the sampled words together, inserting a detail
 * every fortieth word. The detail makers record the first thousand names and ids they issue, so
 * that queries can ask for values the documents contain. Every method draws from the same
 * generator, so the order of calls fixes every later output.
 */
#include "corpus.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <span>
#include <string_view>

#include "utils/ascii_case.h"

namespace kestrova::bench {
namespace {

// The most frequent words of each language lead its vocabulary, so running
// text reads like text; the long tail is made of plausible syllable words.
constexpr std::array<std::string_view, 40> kEnglishHead = {
    "the",    "of",        "and",    "to",       "in",       "a",      "is",      "that",
    "for",    "on",        "with",   "as",       "by",       "this",   "be",      "are",
    "from",   "at",        "or",     "contract", "payment",  "date",   "client",  "invoice",
    "amount", "agreement", "period", "party",    "services", "total",  "account", "address",
    "policy", "insurance", "tax",    "notice",   "number",   "signed", "terms",   "due"};
// Its forty words take ranks 0 to 39 of the French vocabulary, the most probable ones, just as the
// English head does for English.
constexpr std::array<std::string_view, 40> kFrenchHead = {
    "le",      "de",      "la",          "et",         "les",         "des",         "un",
    "une",     "du",      "en",          "pour",       "dans",        "par",         "sur",
    "avec",    "est",     "au",          "contrat",    "paiement",    "échéance",    "client",
    "facture", "montant", "société",     "période",    "assurance",   "impôt",       "avis",
    "numéro",  "signé",   "adresse",     "conditions", "résiliation", "déclaration", "relevé",
    "loyer",   "bail",    "prélèvement", "référence",  "générales"};
// Every onset is plain ASCII, so each invented word starts with an ASCII byte, which company_name
// relies on when it upper-cases the first byte.
constexpr std::string_view kOnsets[] = {"b", "c", "d", "f",  "g",  "l",  "m",  "n",  "p",  "r",
                                        "s", "t", "v", "br", "cl", "dr", "pl", "tr", "st", "ch"};
constexpr std::string_view kEnglishNuclei[] = {"a", "e", "i", "o", "u", "ea", "ou", "ai"};
constexpr std::string_view kFrenchNuclei[] = {"a", "e", "i", "o", "u", "é", "è", "au", "ou", "ai"};
// The empty coda is listed twice, so two draws in ten end a word on its vowel.
constexpr std::string_view kCodas[] = {"", "", "n", "r", "s", "t", "l", "nt", "ment", "tion"};
// Common ideographs; Chinese words are one to three of them.
constexpr std::string_view kHanzi =
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子"
    "说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机"
    "当使点从业本去把性好应开它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心"
    "反你明看原又么利比或但质气第向道命此变条只没结解问意建月公无系军很情者最立代想已通并提直题党程"
    "展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路级少图山统接知较将组见计别她手角期"
    "根论运农指几九区强放决西被干做必战先回则任取据处理府研质";

// Head words come first, in their given order, so they hold the lowest ranks. After them, words of
// one to three onset-nucleus syllables plus a coda are drawn until `count` exist, and any
// duplicate of a head or earlier word is dropped. A count below the head size still returns the
// whole head.
std::vector<std::string> syllable_words(size_t count, std::span<const std::string_view> head,
                                        std::span<const std::string_view> nuclei,
                                        std::mt19937_64& random) {
  std::vector<std::string> words(head.begin(), head.end());
  std::set<std::string> seen(words.begin(), words.end());
  while (words.size() < count) {
    std::string word;
    const int syllables = 1 + static_cast<int>(random() % 3);
    for (int s = 0; s < syllables; ++s) {
      word += kOnsets[random() % std::size(kOnsets)];
      word += nuclei[random() % nuclei.size()];
    }
    word += kCodas[random() % std::size(kCodas)];
    if (seen.insert(word).second) words.push_back(std::move(word));
  }
  return words;
}

// Uses the same scheme with no head: unique words of one to three ideographs.
std::vector<std::string> hanzi_words(size_t count, std::mt19937_64& random) {
  std::vector<std::string> characters;
  // Slices the string every three bytes, since these ideographs take three bytes each in UTF-8.
  for (size_t i = 0; i < kHanzi.size(); i += 3) characters.emplace_back(kHanzi.substr(i, 3));
  std::vector<std::string> words;
  std::set<std::string> seen;
  while (words.size() < count) {
    std::string word;
    const int length = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < length; ++i) word += characters[random() % characters.size()];
    if (seen.insert(word).second) words.push_back(std::move(word));
  }
  return words;
}

constexpr std::string_view kGivenNames[] = {
    "Marie", "Jean", "Sophie", "Pierre", "Claire", "Lucas",   "Emma",  "Thomas",
    "Wei",   "Li",   "Anna",   "David",  "Sarah",  "Michael", "Julie", "Paul"};
constexpr std::string_view kFamilyNames[] = {
    "Martin", "Bernard", "Dubois",  "Thomas", "Robert", "Richard", "Petit", "Durand", "Leroy",
    "Moreau", "Smith",   "Johnson", "Brown",  "Wang",   "Zhang",   "Chen",  "Garcia", "Müller"};
constexpr std::string_view kDocumentTypes[] = {
    "invoice", "contract",       "passport",         "id card", "tax return",
    "payslip", "bank statement", "insurance policy", "lease",   "receipt"};

}  // namespace

Corpus::Corpus(uint64_t seed, size_t vocabulary_size) : random_(seed) {
  // The three vocabularies are drawn from random_ in this order, so reordering these calls changes
  // every word that a seed yields.
  english_ = syllable_words(vocabulary_size, kEnglishHead, kEnglishNuclei, random_);
  french_ = syllable_words(vocabulary_size, kFrenchHead, kFrenchNuclei, random_);
  chinese_ = hanzi_words(vocabulary_size / 4, random_);
  cumulative_.reserve(vocabulary_size);
  double sum = 0;
  // cumulative_[k] is the harmonic sum up to rank k+1: 1, 1.5, 1.833 and so on, reaching about
  // 11.2 at 40,000 ranks.
  for (size_t rank = 1; rank <= vocabulary_size; ++rank) {
    sum += 1.0 / static_cast<double>(rank);
    cumulative_.push_back(sum);
  }
}

size_t Corpus::zipf_rank() {
  // A uniform draw below the total, followed by the first sum not smaller than it, picks index k
  // with weight 1/(k+1). For example, u = 1.2 lands on index 1, and index 0 comes up about once in
  // eleven draws at the default size.
  std::uniform_real_distribution<double> uniform(0, cumulative_.back());
  return static_cast<size_t>(
      std::lower_bound(cumulative_.begin(), cumulative_.end(), uniform(random_)) -
      cumulative_.begin());
}

const std::string& Corpus::zipf_word(Language language) {
  const size_t rank = zipf_rank();
  switch (language) {
    case Language::kEnglish:
      return english_[rank];
    case Language::kFrench:
      return french_[rank];
    case Language::kChinese:
      // Ranks reach the full vocabulary size while the Chinese list holds a quarter of it, so the
      // rank wraps: rank 12,345 over 10,000 words reads word 2,345.
      return chinese_[rank % chinese_.size()];
  }
  return english_[rank];
}

// Past the commonest words, within the vocabulary whatever its size.
const std::string& Corpus::english_word(size_t first, size_t span) {
  // Picks uniformly among `span` words starting at `first`, clipped at the list's end. For
  // example, first 40 and span 2000 over 1,000 words gives indices 40 to 999.
  return english_[first + random_() % std::min(span, english_.size() - first)];
}

std::string Corpus::document_text(Language language, size_t words) {
  std::string text;
  const bool spaced = language != Language::kChinese;
  for (size_t i = 0; i < words; ++i) {
    // Positions 39, 79, 119 and so on each become one of six details, all six equally likely.
    if (i % 40 == 39) {
      const uint64_t pick = random_() % 6;
      text += pick == 0   ? person_name()
              : pick == 1 ? date()
              : pick == 2 ? amount()
              : pick == 3 ? email()
              : pick == 4 ? id_number()
                          : company_name();
    } else {
      text += zipf_word(language);
    }
    // Spaced languages get a separator after every word and a full stop after every fifteenth.
    // Chinese gets a separator only after every twelfth word, and a full stop only where both
    // rules hold: position 59, then every sixty after.
    if (spaced || i % 12 == 11) text += i % 15 == 14 ? ". " : " ";
  }
  return text;
}

std::string Corpus::person_name() {
  std::string name = std::string(kGivenNames[random_() % std::size(kGivenNames)]) + " " +
                     std::string(kFamilyNames[random_() % std::size(kFamilyNames)]);
  // Only the first thousand issued names are kept, repeats included, which bounds memory while
  // still giving queries names found in the text.
  if (issued_names_.size() < 1000) issued_names_.push_back(name);
  return name;
}

std::string Corpus::company_name() {
  // Starting at index 40 skips the head words, so company names are always invented words.
  std::string name = english_word(40, 2000);
  name[0] = ascii_upper(name[0]);
  return name + (random_() % 2 ? " SARL" : " Ltd");
}

std::string Corpus::date() {
  char text[16];
  // The year is a base plus 0 to 11, the month 1 to 12 and the day 1 to 28, so every date exists,
  // and the ten characters fit the buffer.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", 2015 + static_cast<int>(random_() % 12),
                1 + static_cast<int>(random_() % 12), 1 + static_cast<int>(random_() % 28));
  return text;
}

std::string Corpus::amount() {
  char text[32];
  // The whole part runs from 0 to 19,999 and the cents have two digits, for example "1234.05 EUR".
  std::snprintf(text, sizeof text, "%llu.%02llu EUR",
                static_cast<unsigned long long>(random_() % 20000),
                static_cast<unsigned long long>(random_() % 100));
  return text;
}

std::string Corpus::email() {
  const std::string local = english_word(40, 5000);
  return local + "@" + english_word(40, 500) + (random_() % 2 ? ".com" : ".fr");
}

std::string Corpus::id_number() {
  char text[24];
  // Two capital letters followed by seven zero-padded digits, for example "KX0004711", nine
  // characters in all.
  std::snprintf(text, sizeof text, "%c%c%07llu", 'A' + static_cast<char>(random_() % 26),
                'A' + static_cast<char>(random_() % 26),
                static_cast<unsigned long long>(random_() % 10000000));
  // Like names, only the first thousand ids are kept, for queries to reuse.
  if (issued_ids_.size() < 1000) issued_ids_.emplace_back(text);
  return text;
}

std::string Corpus::document_type() {
  return std::string(kDocumentTypes[random_() % std::size(kDocumentTypes)]);
}

Language Corpus::language() {
  // A draw of 0 to 4 gives English, 5 to 8 French and 9 Chinese, that is 50, 40 and 10 percent.
  const uint64_t pick = random_() % 10;
  return pick < 5 ? Language::kEnglish : pick < 9 ? Language::kFrench : Language::kChinese;
}

std::vector<std::string> Corpus::queries(size_t count) {
  std::vector<std::string> queries;
  for (size_t i = 0; i < count; ++i) {
    // Kinds cycle with the position, so any six consecutive queries hold one of each.
    switch (i % 6) {
      case 0:
        // Once documents have been generated, names and ids come from those already issued, so
        // these queries find matches. Before that, fresh ones are made and recorded.
        queries.push_back(issued_names_.empty() ? person_name()
                                                : issued_names_[random_() % issued_names_.size()]);
        break;
      case 1:
        queries.push_back(document_type());
        break;
      case 2:
        queries.push_back(issued_ids_.empty() ? id_number()
                                              : issued_ids_[random_() % issued_ids_.size()]);
        break;
      case 3:
        // Indices 19 to 39 are the domain words at the end of the English head.
        queries.push_back(english_[19 + random_() % 21]);
        break;  // common domain word
      case 4:
        // Indices 5,000 to 34,999 lie deep in the Zipf tail, which requires a vocabulary of at
        // least 35,000 words.
        queries.push_back(french_[5000 + random_() % 30000]);
        break;  // rare
      default:
        // Draws only among the first 200 Chinese words, so at least 200 must exist.
        queries.push_back(chinese_[random_() % 200]);
        break;
    }
  }
  return queries;
}

}  // namespace kestrova::bench
