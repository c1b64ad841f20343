/*
 * Checks that with_line_end_hyphens_joined, applied to UTF-16 text, drops a hyphen and its line
 * break only where the break splits a word. It keeps the hyphen, and drops only the break, for a
 * capital, an e-mail address, a link or a code with digits. It leaves the text untouched before
 * digits, after a space, before a blank line and at the end.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "sidecar/extract/line_end_hyphens.h"
#include "sidecar/extract/pattern.h"

namespace kestrova::sidecar {
namespace {

TEST(LineEndHyphens, JoinsOnlyWordsThatALineEndSplits) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::string_view want;
  };
  // "employ-\nment" loses hyphen and line end to give "employment", while "Michigan-\nClaremont"
  // keeps the hyphen and loses only the break.
  const Case cases[] = {
      {"a split word loses its hyphen", "employ-\nment", "employment"},
      {"a capital keeps the hyphen", "Michigan-\nClaremont campus", "Michigan-Claremont campus"},
      {"blanks around the break and a Windows line end", "Du- \r\n   bois", "Dubois"},
      {"accented letters on both sides", "Lefè-\nvre et Hé-\nlène", "Lefèvre et Hélène"},
      {"a soft hyphen at a line's end joins without a mark", "Paix\u00AD\nPeace", "PaixPeace"},
      {"a soft hyphen inside a line is dropped", "hyphen\u00ADation", "hyphenation"},
      {"an e-mail address keeps its hyphen", "marie-\nclaire.dubois@exemple.fr",
       "marie-claire.dubois@exemple.fr"},
      {"a link keeps its hyphen", "https://exemple.fr/docu-\nments",
       "https://exemple.fr/docu-ments"},
      {"a code with digits keeps its hyphen", "Code AB-\ncd12", "Code AB-cd12"},
      {"an address on the next word leaves a split word alone", "employ-\nment x@exemple.fr",
       "employment x@exemple.fr"},
      {"digits after the hyphen stay on their line", "FA-2024-\n0042", "FA-2024-\n0042"},
      {"a dash after a space is no split", "Total -\nnext", "Total -\nnext"},
      {"a hyphen before a blank line stays", "item-\n\nnext", "item-\n\nnext"},
      {"a hyphen inside a line stays", "Marie-Hélène", "Marie-Hélène"},
      {"a hyphen at the text's end stays", "end-", "end-"},
      {"a hyphen at the end of the last line stays", "end-\n", "end-\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The round trip through UTF-16 lets accented letters and U+00AD be compared as UTF-8, and the
    // whole output must match.
    EXPECT_EQ(to_utf8(with_line_end_hyphens_joined(to_utf16(c.text))), c.want);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
