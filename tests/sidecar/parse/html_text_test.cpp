/*
 * Tests html_to_text on small fragments, comparing each with the plain text a reader of the
 * rendered page would see.
 */
#include "sidecar/parse/html_text.h"

#include <gtest/gtest.h>

namespace kestrova::sidecar {
namespace {

TEST(HtmlText, KeepsWhatAReaderSeesInItsShape) {
  struct Case {
    std::string name;
    std::string html;
    std::string want;
  };
  // Paragraphs and a list's end give a blank line, while br, div, li and table rows give one line
  // break. &nbsp; becomes U+00A0 rather than a plain space. Unclosed inline tags end with their
  // paragraph.
  const Case cases[] = {
      {"paragraphs apart by a blank line", "<p>one</p><p>two</p>", "one\n\ntwo"},
      {"line breaks", "a<br>b<br/>c", "a\nb\nc"},
      {"runs of white space read as one", "<p>  a \n\t b  </p>", "a b"},
      {"inline markup joins", "<p>to<b>get</b>her <i>now</i></p>", "together now"},
      {"entities decode", "<p>900&nbsp;&euro; &amp; &lt;tax&gt;</p>", "900\u00a0€ & <tax>"},
      {"scripts, styles and head hidden",
       "<html><head><title>T</title><style>x{}</style></head><body><script>s()</script>"
       "<noscript>n</noscript>shown</body></html>",
       "shown"},
      {"table cells by tabs, rows by lines",
       "<table><tr><td>a</td><td>b</td></tr><tr><th>c</th><td>d</td></tr></table>", "a\tb\nc\td"},
      {"list items on lines", "<ul><li>one</li><li>two</li></ul>after", "one\ntwo\n\nafter"},
      {"pre keeps its lines", "<pre>a  b\nc</pre>", "a  b\nc"},
      {"divs start lines without blank ones", "<div>a</div><div>b</div>", "a\nb"},
      {"broken markup still gives its text", "<p>open <b>bold <i>both</p>tail",
       "open bold both\n\ntail"},
      {"nothing", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(html_to_text(c.html), c.want);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
