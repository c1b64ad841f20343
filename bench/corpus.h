#pragma once
// Reproducible text for synthetic libraries: a Zipf-distributed vocabulary in
// English, French and Chinese, with the details users search for (names,
// dates, amounts, e-mail addresses, id numbers). One seed, one corpus.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kestrova::bench {

enum class Language { kEnglish, kFrench, kChinese };

class Corpus {
 public:
  explicit Corpus(uint64_t seed, size_t vocabulary_size = 40000);

  // About `words` words of running text in `language`, sprinkled with the
  // details a real document carries.
  std::string document_text(Language language, size_t words);
  std::string person_name();
  std::string company_name();
  std::string date();
  std::string amount();
  std::string email();
  std::string id_number();
  std::string document_type();
  Language language();  // mostly English and French, some Chinese

  // What users type into the search box, in the proportions they type it:
  // names, document types, id numbers, common and rare words.
  std::vector<std::string> queries(size_t count);

  std::mt19937_64& random() { return random_; }

 private:
  const std::string& zipf_word(Language language);
  size_t zipf_rank();
  const std::string& english_word(size_t first, size_t span);

  std::mt19937_64 random_;
  std::vector<std::string> english_, french_, chinese_;
  std::vector<double> cumulative_;  // Zipf weights of the ranks, summed
  std::vector<std::string> issued_ids_;
  std::vector<std::string> issued_names_;
};

}  // namespace kestrova::bench
