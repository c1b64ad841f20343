/*
 * Tests BoundedPages, which a reader asks through may_read before each page and feeds each page
 * through keep or keep_recognised. It is then consumed by finish, which yields the kept pages and
 * the document's full page count. Reading stops on a text byte bound or a passed ReadingDeadline.
 */
#include "sidecar/ocr/bounded_pages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "sidecar/request_error.h"

namespace kestrova::sidecar {
namespace {

ReadingDeadline far_deadline() { return ReadingDeadline::in(std::chrono::hours(1)); }

// Offers `texts` as the pages of a document, one after another, as a reader
// does, and answers which were kept.
std::vector<std::string> kept_texts(BoundedPages pages, const std::vector<std::string>& texts,
                                    bool recognised) {
  // Pages are numbered from 1, and the first refusal ends the loop, so the kept texts are always a
  // prefix of texts.
  for (uint32_t number = 1; number <= texts.size(); ++number) {
    if (!pages.may_read(number)) break;
    if (recognised)
      pages.keep_recognised({texts[number - 1], 0.9}, number);
    else
      pages.keep({texts[number - 1], 1});
  }
  const DocumentPages document = std::move(pages).finish();
  // count is the document's page total even when reading stopped early.
  EXPECT_EQ(document.count, texts.size());
  std::vector<std::string> kept;
  for (const auto& page : document.read) kept.push_back(page.text);
  return kept;
}

TEST(BoundedPages, StopsReadingOnceTheTextReachesItsBound) {
  struct Case {
    std::string name;
    size_t text_bytes;
    std::vector<std::string> want;
  };
  const std::vector<std::string> texts = {"first page", "second page", "third page"};
  // The pages hold 10, 11 and 10 bytes. With a bound of 15, the first page (10) leaves room, the
  // second brings the total to 21, and the third is refused, so a page crossing the bound is kept
  // whole.
  const Case cases[] = {
      {"room for all", 1000, texts},
      {"bound reached exactly by the second page", 21, {"first page", "second page"}},
      {"bound passed halfway through the second page", 15, {"first page", "second page"}},
      {"bound passed by the first page", 3, {"first page"}},
  };
  const ReadingDeadline deadline = far_deadline();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kept_texts(BoundedPages(3, deadline, c.text_bytes), texts, false), c.want);
  }
}

TEST(BoundedPages, RefusesOnlyADocumentOfWhichNoPageWasReadInTime) {
  // A deadline set to now has passed by the first may_read.
  const ReadingDeadline passed(ReadingDeadline::Clock::now());
  BoundedPages pages(3, passed);
  try {
    (void)pages.may_read(1);
    ADD_FAILURE() << "read a page past the deadline";
  } catch (const RequestError& e) {
    EXPECT_EQ(e.status(), 422);
    // The message names the page reached and the total.
    EXPECT_EQ(std::string(e.what()), "the document takes too long to read: stopped at page 1 of 3");
  }
}

// A page read by recognition while the deadline passed may be cut short: it
// is not kept, and neither is any page after it.
TEST(BoundedPages, DropsARecognisedPageTheDeadlineCutShort) {
  const ReadingDeadline passed(ReadingDeadline::Clock::now());
  BoundedPages pages(3, passed);
  pages.keep({"first page", 1});
  pages.keep_recognised({"second pa", 0.4}, 2);
  // This answers false rather than throwing, because a page was already kept.
  EXPECT_FALSE(pages.may_read(3));
  const DocumentPages document = std::move(pages).finish();
  ASSERT_EQ(document.read.size(), 1u);
  EXPECT_EQ(document.read[0].text, "first page");
  // count stays 3 though only one page is kept.
  EXPECT_EQ(document.count, 3u);
}

}  // namespace
}  // namespace kestrova::sidecar
