/*
 * Checks that rtf_text reduces RTF to its readable text. Each test runs a table of inputs through
 * it and names the failing case with SCOPED_TRACE. The cases cover groups whose contents are
 * dropped, bytes decoded by the document's or the current font's code page, characters given by
 * number, text carried in encapsulated HTML, and damaged or non-RTF input read as far as it goes.
 */
#include "sidecar/parse/rtf_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/mail_fixtures.h"

namespace kestrova::sidecar {
namespace {

// `utf8` in `charset`, written as RTF writes bytes of the upper half: \'hh each.
std::string rtf_bytes(std::string_view utf8, const char* charset) {
  std::string out;
  for (const char c : testing::encoded(utf8, charset)) {
    char hex[8];
    // The unsigned char cast keeps bytes of 0x80 and up from becoming negative ints, so each byte
    // prints as exactly two hex digits: 0xE9 prints as \'e9.
    std::snprintf(hex, sizeof hex, "\\'%02x", static_cast<unsigned char>(c));
    out += hex;
  }
  return out;
}

TEST(RtfText, ReadsTheTextOfOutlookBodies) {
  struct Case {
    std::string name;
    std::string rtf;
    std::string want;
  };
  const Case cases[] = {
      {"paragraphs and tabs, without the tables before them",
       "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
       "{\\stylesheet{\\s0 Normal;}}{\\*\\generator Riched20 10.0;}\\pard Loyer\\tab 900\\par "
       "Merci\\line Marie}",
       "Loyer\t900\nMerci\nMarie"},
      {"bytes in the document's code page", "{\\rtf1\\ansi\\ansicpg1252 Re\\'e7u}", "Reçu"},
      {"double bytes in a Japanese code page",
       "{\\rtf1\\ansi\\ansicpg932 " + rtf_bytes("日本語 タイトル", "CP932") + "}",
       "日本語 タイトル"},
      {"a font's charset over the document's code page",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}{\\f1\\fnil\\fcharset204 "
       "Arial Cyr;}}\\f0 Caf\\'e9 {\\f1 " +
           rtf_bytes("Счёт", "CP1251") + "}}",
       "Café Счёт"},
      {"characters by number, their stand-ins left out",
       "{\\rtf1\\ansi\\uc1\\u26085?\\u26412?{\\uc2\\u35486\\'3f\\'3f} \\u-10179?\\u-8704?}",
       "日本語 😀"},
      {"escaped braces and backslash, symbols by name",
       "{\\rtf1 a\\{b\\}c\\\\d \\ldblquote q\\rdblquote\\~\\emdash}", "a{b}c\\d “q”\u00A0—"},
      {"field results without their instructions, pictures left out",
       "{\\rtf1 See {\\field{\\*\\fldinst HYPERLINK \"https://example.fr\"}{\\fldrslt the site}}"
       "{\\pict\\pngblip 89504e47}.}",
       "See the site."},
      {"binary data whose bytes look like braces", "{\\rtf1 a\\bin3 {}}b}", "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rtf_text(c.rtf), c.want);
  }
}

TEST(RtfText, GivesTheTextOfTheHtmlItEncapsulates) {
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
      "{\\*\\htmltag19 <html>}{\\*\\htmltag34 <head>}"
      "{\\*\\htmltag241 <style>p \\{color:red\\}</style>}{\\*\\htmltag41 </head>}"
      "{\\*\\htmltag50 <body>}\\htmlrtf {\\htmlrtf0 {\\*\\htmltag64 <p>}Bonjour,"
      "\\htmlrtf\\par\\htmlrtf0 {\\*\\htmltag72 </p>}{\\*\\htmltag64 <p>}Montant : 900 \\'80"
      "{\\*\\htmltag72 </p>}{\\*\\htmltag64 <table><tr><td>}Loyer{\\*\\htmltag72 </td><td>}"
      "Mars{\\*\\htmltag72 </td></tr></table>}\\htmlrtf }\\htmlrtf0 {\\*\\htmltag58 </body>}}";
  // Text between \htmlrtf and \htmlrtf0 is left out, while the htmltag groups shape the rest:
  // paragraphs become blank lines, the boundary between td cells becomes a tab, and the style
  // sheet adds nothing.
  EXPECT_EQ(rtf_text(rtf), "Bonjour,\n\nMontant : 900 €\n\nLoyer\tMars");
}

TEST(RtfText, ReadsWhatTextThereIsInBrokenRtf) {
  struct Case {
    std::string name;
    std::string rtf;
    std::string want;
  };
  const Case cases[] = {
      {"more groups closed than opened", "}}}{\\rtf1 Merci}}}", "Merci"},
      {"groups never closed, nested past any writer's depth",
       "{\\rtf1 " + std::string(100000, '{') + "Merci", "Merci"},
      {"cut inside a control word and a byte", "{\\rtf1 Merci \\'e", "Merci "},
      {"a number too long for any control word", "{\\rtf1\\uc99999999999999999 Merci}", "Merci"},
      {"not RTF at all", "Merci", "Merci"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rtf_text(c.rtf), c.want);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
