#include "sidecar/ocr/document_ocr.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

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

Read read(const std::filesystem::path& file) {
  Read r;
  r.result = read_document_text(
      file, [&](uint32_t page, uint32_t total) { r.calls.emplace_back(page, total); });
  return r;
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
  EXPECT_EQ(r.result.languages_detected, std::vector<std::string>{"eng"});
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
