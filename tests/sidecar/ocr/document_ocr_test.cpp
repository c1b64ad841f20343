#include "sidecar/ocr/document_ocr.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "sidecar/pdf_cjk_data.h"
#include "sidecar/request_error.h"
#include "support/document_fixtures.h"
#include "support/temp_dir.h"

namespace kestrova::sidecar {
namespace {

using namespace std::string_literals;
using testing::PdfPage;
using testing::TempDir;

using Calls = std::vector<std::pair<uint32_t, uint32_t>>;

struct Read {
  OcrResult result;
  Calls calls;
};

// Far enough that no test here meets it unless it asks to.
ReadingDeadline far_deadline() { return ReadingDeadline::in(std::chrono::hours(1)); }

Read read(const std::filesystem::path& file, const ReadingDeadline& deadline = far_deadline()) {
  Read r;
  r.result = read_document_text(
      file, [&](uint32_t page, uint32_t total) { r.calls.emplace_back(page, total); }, deadline);
  return r;
}

// The status and text of the RequestError that reading `file` ends with.
std::pair<int, std::string> refusal(const std::filesystem::path& file, Calls& calls,
                                    const ReadingDeadline& deadline = far_deadline()) {
  try {
    read_document_text(
        file, [&](uint32_t page, uint32_t total) { calls.emplace_back(page, total); }, deadline);
  } catch (const RequestError& e) {
    return {e.status(), e.what()};
  }
  return {200, ""};
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(DocumentOcr, RecognisesThePictureInAnImage) {
  TempDir dir;
  testing::write_text_png(dir / "scan.png", {"Invoice 4471 from Harbour Freight", "Total due 250"});
  const Read r = read(dir / "scan.png");
  EXPECT_TRUE(contains(r.result.text, "Harbour Freight")) << r.result.text;
  EXPECT_TRUE(contains(r.result.text, "Total due 250")) << r.result.text;
  EXPECT_EQ(r.result.pages, 1u);
  EXPECT_EQ(r.result.page_offsets, std::vector<int64_t>{0});
  EXPECT_GT(r.result.confidence, 0.5);
  EXPECT_LE(r.result.confidence, 1.0);
  EXPECT_EQ(r.calls, (Calls{{1, 1}}));
}

// Screenshots and exported pictures often have a transparent background,
// black where nothing is drawn: the text shows only on white.
TEST(DocumentOcr, ReadsTextOnATransparentBackground) {
  TempDir dir;
  testing::write_transparent_png(dir / "clear.png",
                                 {"Invoice 4471 from Harbour Freight", "Total due 250"});
  const Read r = read(dir / "clear.png");
  EXPECT_TRUE(contains(r.result.text, "Harbour Freight")) << r.result.text;
  EXPECT_TRUE(contains(r.result.text, "Total due 250")) << r.result.text;
}

TEST(DocumentOcr, ReadsTheTextLayerAndRecognisesTheScannedPage) {
  TempDir dir;
  testing::write_pdf(dir / "two.pdf", {PdfPage{{"Lease agreement between the parties"}, false},
                                       PdfPage{{"Signed in Lyon on the first of March"}, true}});
  const Read r = read(dir / "two.pdf");
  const std::string first = "Lease agreement between the parties";
  ASSERT_TRUE(r.result.text.starts_with(first + "\n\n")) << r.result.text;
  EXPECT_TRUE(contains(r.result.text.substr(first.size()), "Signed in Lyon")) << r.result.text;
  EXPECT_EQ(r.result.pages, 2u);
  EXPECT_EQ(r.result.page_offsets, (std::vector<int64_t>{0, int64_t(first.size()) + 2}));
  EXPECT_EQ(r.calls, (Calls{{1, 2}, {2, 2}}));
  // The text layer counts as certain; the recognised page pulls the mean below 1.
  EXPECT_GT(r.result.confidence, 0.5);
  EXPECT_LT(r.result.confidence, 1.0);
  // The languages the text shows, not those it may have been read with.
  EXPECT_EQ(r.result.languages_detected, (std::vector<std::string>{"eng"}));
}

// The reading order joins a line ending in a hyphen to the next one; the
// hyphen stays where a reader keeps it.
TEST(DocumentOcr, ReadsHyphensAtLineEndsOfATextLayerAsAReaderDoes) {
  TempDir dir;
  testing::write_pdf(dir / "letter.pdf",
                     {PdfPage{{"Full name: Anna Michigan-", "Claremont, born in a small em-",
                               "ployment office; write to marie-",
                               "claire.dubois@exemple.fr or Ref. FA-", "2024-0042 before May"},
                              false}});
  const std::string text = read(dir / "letter.pdf").result.text;
  for (const std::string part : {"Anna Michigan-Claremont, born", "small employment office",
                                 "marie-claire.dubois@exemple.fr", "FA-2024-0042 before"})
    EXPECT_TRUE(contains(text, part)) << part << " in " << text;
  EXPECT_FALSE(contains(text, "MichiganClaremont")) << text;
}

// A short text layer beside other ink is the page's exact text: recognition
// adds what the layer lacks (a scan under a stamp) and never replaces the layer.
TEST(DocumentOcr, KeepsAShortTextLayerExactAndAddsOnlyTheScanItLacks) {
  struct Case {
    std::string name;
    PdfPage page;
    std::string stamp;
    std::string want_start;  // the text layer, exactly as the page holds it
    std::vector<std::string> want_added;
  };
  const std::string stamp = "Received by fax 2024-03-05 10:12";
  const std::string licence = "Lizenz 8B3S-O0Il-5Z2Q Kd-Nr 100110l";
  const Case cases[] = {
      {"scan under a fax stamp",
       PdfPage{{"Notice of rent increase", "from the first of April", "Harbour Lettings"}, true},
       stamp,
       stamp,
       {"rent increase", "Harbour Lettings"}},
      {"born-digital cover page",
       PdfPage{{"Annual report 2024"}, false},
       "",
       "Annual report 2024",
       {}},
      {"born-digital page with a stamp",
       PdfPage{{"Tenancy terms"}, false},
       stamp,
       stamp + "\n\nTenancy terms",
       {}},
      {"licence code above a rule", PdfPage{{licence}, false, 0, true}, "", licence, {}},
      {"licence code beside a logo", PdfPage{{licence}, false, 0, false, true}, "", licence, {}},
      {"signature page with a rule and a logo",
       PdfPage{{"Signed in Lyon, 3 May 2024", "Marie Dubois"}, false, 0, true, true},
       "",
       "Signed in Lyon, 3 May 2024\nMarie Dubois",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_pdf(dir / "page.pdf", {c.page}, c.stamp);
    const Read r = read(dir / "page.pdf");
    if (c.want_added.empty()) {
      EXPECT_EQ(r.result.text, c.want_start);
      EXPECT_EQ(r.result.confidence, 1.0);  // a text layer is certain
      continue;
    }
    EXPECT_TRUE(r.result.text.starts_with(c.want_start + "\n")) << r.result.text;
    for (const auto& part : c.want_added)
      EXPECT_TRUE(contains(r.result.text, part)) << r.result.text;
    EXPECT_LT(r.result.confidence, 1.0);  // recognition never is
  }
}

// However long a page's text layer, a scan pasted on the page (a receipt, an
// ID card) holds text the layer lacks; a logo or a rule beside it holds none.
TEST(DocumentOcr, KeepsALongTextLayerExactAndReadsTheScanPastedBesideIt) {
  const std::vector<std::string> letter = {"Dear Ms Dubois, below is a copy of the signed",
                                           "delivery note for the order of the fourth of March;",
                                           "the original stays with us until the invoice is",
                                           "settled. Kind regards, Harbour Freight Lyon"};
  std::string layer;
  for (const auto& line : letter) layer += (layer.empty() ? "" : "\n") + line;
  struct Case {
    std::string name;
    PdfPage page;
    std::vector<std::string> want_added;  // nothing: the layer alone, exactly
  };
  const Case cases[] = {
      {"scanned delivery note at the foot",
       PdfPage{.lines = letter, .pasted_scan = {"Delivery note 7731", "Received in good order"}},
       {"Delivery note 7731", "good order"}},
      {"small picture of a logo", PdfPage{.lines = letter, .picture_logo = true}, {}},
      {"rule and drawn logo", PdfPage{.lines = letter, .ruled = true, .logo = true}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_pdf(dir / "letter.pdf", {c.page});
    const Read r = read(dir / "letter.pdf");
    if (c.want_added.empty()) {
      EXPECT_EQ(r.result.text, layer);
      EXPECT_EQ(r.result.confidence, 1.0);
      continue;
    }
    EXPECT_TRUE(r.result.text.starts_with(layer + "\n")) << r.result.text;
    for (const auto& part : c.want_added)
      EXPECT_TRUE(contains(r.result.text.substr(layer.size()), part)) << r.result.text;
    EXPECT_LT(r.result.confidence, 1.0);
  }
}

// Japanese written vertically reads column after column from the right; its
// layer is the exact text, not what recognition makes of its glyphs.
TEST(DocumentOcr, ReadsAVerticalJapaneseTextLayerInItsOrder) {
  if (!std::filesystem::is_directory(kPopplerDataDir / "cMap"))
    GTEST_SKIP() << "poppler-data is not installed: the CMaps this PDF needs are missing";
  const std::vector<std::string> columns = {"賃貸借契約書", "東京都港区の部屋を貸す"};
  TempDir dir;
  testing::write_cid_font_pdf(dir / "contract.pdf", columns, testing::kJapaneseMinchoVertical);
  const Read r = read(dir / "contract.pdf");
  EXPECT_EQ(r.result.text, columns[0] + "\n" + columns[1]);
  EXPECT_EQ(r.result.confidence, 1.0);
}

TEST(DocumentOcr, RecognisesEveryPageOfAMultiPageTiff) {
  TempDir dir;
  testing::write_tiff(dir / "scan.tif",
                      {{"Invoice 4471 from Harbour Freight"}, {"Payment due within thirty days"}});
  const Read r = read(dir / "scan.tif");
  EXPECT_EQ(r.result.pages, 2u);
  EXPECT_EQ(r.calls, (Calls{{1, 2}, {2, 2}}));
  ASSERT_EQ(r.result.page_offsets.size(), 2u);
  const auto second = static_cast<size_t>(r.result.page_offsets[1]);  // ASCII: units are bytes
  EXPECT_TRUE(contains(r.result.text.substr(0, second), "Harbour Freight")) << r.result.text;
  EXPECT_TRUE(contains(r.result.text.substr(second), "thirty days")) << r.result.text;
}

std::string little_endian(uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// Headers that announce a picture of `width` x `height` with no pixels after them.
std::string bmp_header(uint32_t width, uint32_t height) {
  return "BM" + little_endian(54, 4) + little_endian(0, 4) + little_endian(54, 4) +
         little_endian(40, 4) + little_endian(width, 4) + little_endian(height, 4) +
         little_endian(1, 2) + little_endian(24, 2) + std::string(24, '\0');
}

std::string gif_header(uint32_t width, uint32_t height) {
  const std::string comment =
      "\x21\xFE\x03"
      "abc\x00"s;  // an extension before the picture
  return "GIF89a" + little_endian(100, 2) + little_endian(100, 2) + "\x00\x00\x00"s + comment +
         "\x2C" + little_endian(0, 4) + little_endian(width, 2) + little_endian(height, 2) +
         "\x00\x08\x02\x4C\x01\x00\x3B"s;
}

// A PNG is read a row at a time and has no such bound, unless it is
// interlaced: its rows come only with the whole picture.
TEST(DocumentOcr, RefusesAPictureLargerThanTheBoundBeforeDecodingIt) {
  TempDir dir;
  testing::write_png_header(dir / "huge.png", 24000, 24000, true);
  testing::write_file(dir / "huge.bmp", bmp_header(24000, 24000));
  testing::write_file(dir / "huge.gif", gif_header(24000, 24000));
  testing::write_file(dir / "wide.bmp", bmp_header(60000, 1000));
  const std::string square = "24000x24000 pixels, more than 40 million";
  const std::pair<std::string, std::string> cases[] = {
      {"huge.png", square},
      {"huge.bmp", square},
      {"huge.gif", square},
      {"wide.bmp", "60000x1000 pixels, more than 40 million"}};
  for (const auto& [name, size] : cases) {
    SCOPED_TRACE(name);
    try {
      read(dir / name);
      ADD_FAILURE() << "read a picture past the bound";
    } catch (const RequestError& e) {
      EXPECT_EQ(e.status(), 422);
      EXPECT_EQ(std::string(e.what()), "the image is too large to read: " + size);
    }
  }
}

// A file whose page tree holds no page, or claims more than the file holds,
// is refused at once, before a page is read.
TEST(DocumentOcr, RefusesAPdfWithoutPagesBeforeReadingAPage) {
  struct Case {
    std::string name;
    int64_t pages;
    int64_t claimed;
  };
  const Case cases[] = {
      {"one page claiming two billion", 1, 2'000'000'000},
      {"an empty tree", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_page_tree_pdf(dir / "tree.pdf", c.pages, c.claimed);
    Calls calls;
    EXPECT_EQ(refusal(dir / "tree.pdf", calls),
              std::make_pair(422, "the document has no page that can be read"s));
    EXPECT_TRUE(calls.empty()) << "read page " << calls.front().first;
  }
}

// Real manuals run past any page count a reader might choose as a bound.
TEST(DocumentOcr, ReadsEveryPageOfALongBornDigitalDocument) {
  TempDir dir;
  constexpr uint32_t kPages = 1284;
  std::vector<PdfPage> manual;
  for (uint32_t i = 1; i <= kPages; ++i)
    manual.push_back({{"Chapter " + std::to_string(i) + ": bleeding the radiators"}, false});
  testing::write_pdf(dir / "manual.pdf", manual);
  const Read r = read(dir / "manual.pdf");
  EXPECT_EQ(r.result.pages, kPages);
  EXPECT_EQ(r.result.page_offsets.size(), kPages);
  EXPECT_TRUE(r.result.text.ends_with("\n\nChapter 1284: bleeding the radiators"))
      << r.result.text.size();
  EXPECT_EQ(r.calls.back(), std::make_pair(kPages, kPages));
}

// Past the request's deadline the pages already read are the answer: all
// the document's pages are counted, and the page offsets show where it stops.
TEST(DocumentOcr, KeepsThePagesReadBeforeTheDeadline) {
  TempDir dir;
  testing::write_pdf(dir / "manual.pdf", {PdfPage{{"Chapter 1: fitting the boiler"}, false},
                                          PdfPage{{"Chapter 2: bleeding the radiators"}, false},
                                          PdfPage{{"Chapter 3: reading the gauge"}, false}});
  const ReadingDeadline deadline = ReadingDeadline::in(std::chrono::milliseconds(200));
  Calls calls;
  const OcrResult result = read_document_text(
      dir / "manual.pdf",
      [&](uint32_t page, uint32_t total) {
        calls.emplace_back(page, total);
        // The second page is reached only once the deadline has passed.
        if (page == 2)
          while (!deadline.passed()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      },
      deadline);
  EXPECT_EQ(result.text, "Chapter 1: fitting the boiler");
  EXPECT_EQ(result.pages, 3u);
  EXPECT_EQ(result.page_offsets, std::vector<int64_t>{0});
  EXPECT_EQ(calls, (Calls{{1, 3}, {2, 3}}));
}

TEST(DocumentOcr, StopsWhenTheRequestsTimeRunsOut) {
  TempDir dir;
  testing::write_page_tree_pdf(dir / "inked.pdf", 3, 3);
  testing::write_tiff(dir / "scan.tif", {{"Invoice 4471"}, {"Payment due"}});
  testing::write_text_png(dir / "scan.png", {"Invoice 4471 from Harbour Freight"});
  const ReadingDeadline passed(ReadingDeadline::Clock::now());
  const std::pair<std::string, std::string> cases[] = {{"inked.pdf", "stopped at page 1 of 3"},
                                                       {"scan.tif", "stopped at page 1 of 2"},
                                                       {"scan.png", "stopped at page 1 of 1"}};
  for (const auto& [name, where] : cases) {
    SCOPED_TRACE(name);
    Calls calls;
    const auto [status, message] = refusal(dir / name, calls, passed);
    EXPECT_EQ(status, 422);
    EXPECT_EQ(message, "the document takes too long to read: " + where);
    EXPECT_LE(calls.size(), 1u);
  }
}

TEST(DocumentOcr, KnowsAPdfByItsHeaderNotItsName) {
  TempDir dir;
  testing::write_pdf(dir / "letter.png", {PdfPage{{"Dear tenant"}, false}});
  const Read r = read(dir / "letter.png");
  EXPECT_EQ(r.result.text, "Dear tenant");
  EXPECT_EQ(r.result.confidence, 1.0);
}

TEST(DocumentOcr, RefusesFilesThatAreNeitherPdfNorPicture) {
  TempDir dir;
  struct Case {
    std::string name;
    std::string bytes;
  };
  const Case cases[] = {
      {"plain text", "just some words\n"},
      {"empty", ""},
      {"broken pdf", "%PDF-1.7\nthis is not the rest of a PDF\n"},
      {"truncated png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::write_file(dir / "file", c.bytes);
    try {
      read(dir / "file");
      ADD_FAILURE() << "read an unreadable file";
    } catch (const RequestError& e) {
      EXPECT_EQ(e.status(), 422);
    }
  }
}

}  // namespace
}  // namespace kestrova::sidecar
