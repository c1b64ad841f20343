#include "sidecar/ocr/page_layout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sidecar/ocr/document_ocr.h"
#include "sidecar/ocr/recognizer_pool.h"
#include "support/document_fixtures.h"
#include "support/sample_pages.h"
#include "support/temp_dir.h"
#include "support/text_accuracy.h"

namespace kestrova::sidecar {
namespace {

using testing::PdfPage;
using testing::TempDir;

// Near what an upright page of these lines reads at; a page read the wrong
// way up keeps a few words at most.
constexpr double kUprightAccuracy = 0.9;

OcrResult read(const std::filesystem::path& file) {
  return read_document_text(
      file, [](uint32_t, uint32_t) {}, ReadingDeadline::in(std::chrono::hours(1)));
}

// The text of page `index` of a reading.
std::string page_text(const OcrResult& result, size_t index) {
  const auto start = static_cast<size_t>(result.page_offsets.at(index));  // ASCII pages
  const size_t end = index + 1 < result.page_offsets.size()
                         ? static_cast<size_t>(result.page_offsets[index + 1])
                         : result.text.size();
  return result.text.substr(start, end - start);
}

TEST(PageLayout, ReadsAPictureWhicheverWayUpItLies) {
  const auto lines = testing::english_invoice_lines();
  struct Case {
    std::string name;
    std::string file;
    std::function<void(const std::filesystem::path&)> write;
  };
  const auto png = [&](int turns) {
    return [&lines, turns](const std::filesystem::path& path) {
      testing::write_text_png(path, lines, turns);
    };
  };
  const auto jpeg = [&](int orientation) {
    return [&lines, orientation](const std::filesystem::path& path) {
      testing::write_text_jpeg(path, lines, orientation);
    };
  };
  const Case cases[] = {
      {"upright", "scan.png", png(0)},
      {"turned a quarter clockwise", "scan.png", png(1)},
      {"upside down", "scan.png", png(2)},
      {"turned a quarter counter-clockwise", "scan.png", png(3)},
      {"photo tagged upside down (3)", "photo.jpg", jpeg(3)},
      {"portrait photo stored sideways (6)", "photo.jpg", jpeg(6)},
      {"photo stored the other way sideways (8)", "photo.jpg", jpeg(8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.write(dir / c.file);
    const OcrResult result = read(dir / c.file);
    EXPECT_GE(testing::word_accuracy(testing::joined_lines(lines), result.text), kUprightAccuracy)
        << result.text;
    EXPECT_NE(result.text.find("Brightwater Plumbing"), std::string::npos) << result.text;
  }
}

// Each page is turned on its own: one sideways page among upright ones, and
// a page a PDF shows turned by its /Rotate.
TEST(PageLayout, TurnsEachPageOfATiffOrPdfOnItsOwn) {
  const std::vector<std::vector<std::string>> pages = {
      testing::english_invoice_lines(),
      {"Delivery note 5520 for Harbour Freight", "Two pallets of roof tiles",
       "Forty bags of cement and sand", "Received in good order by the site manager",
       "Deliveries are made on weekdays only"},
      {"Payment reminder for the invoice above", "Please pay within seven days",
       "Bank transfer to the account on file", "Quote the invoice number with it",
       "Thank you for your custom"}};
  const std::string wanted[] = {"Brightwater Plumbing", "Harbour Freight", "within seven days"};
  TempDir dir;
  testing::write_tiff(dir / "scan.tif", pages, {0, 3, 0});
  testing::write_pdf(dir / "scan.pdf", {PdfPage{pages[0], true}, PdfPage{pages[1], true, 3},
                                        PdfPage{pages[2], true}});
  for (const auto* name : {"scan.tif", "scan.pdf"}) {
    SCOPED_TRACE(name);
    const OcrResult result = read(dir / name);
    ASSERT_EQ(result.pages, 3u);
    for (size_t i = 0; i < 3; ++i) {
      const std::string text = page_text(result, i);
      EXPECT_GE(testing::word_accuracy(testing::joined_lines(pages[i]), text), kUprightAccuracy)
          << "page " << i + 1 << ": " << text;
      EXPECT_NE(text.find(wanted[i]), std::string::npos) << "page " << i + 1 << ": " << text;
    }
  }
  // Turned upright by the page's /Rotate, or left upside down by a /Rotate
  // that a scanning app set the wrong way.
  const std::pair<int, int> rotations[] = {{90, 3}, {180, 2}, {270, 1}, {180, 0}};
  for (const auto& [rotate, scan_turns] : rotations) {
    SCOPED_TRACE("/Rotate " + std::to_string(rotate) + ", scan turned " +
                 std::to_string(scan_turns));
    testing::write_rotated_scan_pdf(dir / "rotated.pdf", pages[1], rotate, scan_turns);
    const OcrResult result = read(dir / "rotated.pdf");
    EXPECT_GE(testing::word_accuracy(testing::joined_lines(pages[1]), result.text),
              kUprightAccuracy)
        << result.text;
  }
}

// Orientation detection cannot tell from a few letters; an upright page it is
// unsure of must not be turned on a guess.
TEST(PageLayout, KeepsAPageWithTooLittleTextAsItIs) {
  // A recogniser reads a page first the way the last sure one lay, which an
  // earlier test in this process may have left turned.
  shared_recognizers().free_idle();
  TempDir dir;
  testing::write_text_png(dir / "note.png", {"Paid 42"});
  EXPECT_NE(read(dir / "note.png").text.find("Paid 42"), std::string::npos);
}

// Orientation detection cannot tell which way up a till receipt of a few
// words lies; read as it lies, it comes back as invented words.
TEST(PageLayout, ReadsAShortReceiptWhicheverWayUpItLies) {
  const std::vector<std::string> receipt = {"CAFE LUMIERE", "TOTAL 18.40"};
  for (int turns = 0; turns < 4; ++turns) {
    SCOPED_TRACE(std::to_string(turns) + " quarter turns clockwise");
    TempDir dir;
    testing::write_text_png(dir / "receipt.png", receipt, turns);
    const OcrResult result = read(dir / "receipt.png");
    EXPECT_EQ(testing::word_accuracy(testing::joined_lines(receipt), result.text), 1.0)
        << result.text;
    EXPECT_GT(result.confidence, 0.85);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
