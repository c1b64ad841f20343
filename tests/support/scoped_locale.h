#pragma once
// Sets the C library's locale, every category, for the object's lifetime, as
// GTK sets the desktop's in the window's process, then puts the old one back.
// A locale that is not installed fails the calling test: scripts/setup
// generates those the tests name.
#include <string>

namespace kestrova::testing {

// A locale whose decimal sign is a comma, and Turkish, whose "I" lower-cases
// to a dotless "ı" (and so, byte by byte, to itself).
inline constexpr const char* kFrenchLocale = "fr_FR.UTF-8";
inline constexpr const char* kGermanLocale = "de_DE.UTF-8";
inline constexpr const char* kTurkishLocale = "tr_TR.UTF-8";

class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  std::string previous_;
};

}  // namespace kestrova::testing
