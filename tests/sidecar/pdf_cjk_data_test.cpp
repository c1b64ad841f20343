/*
 * Checks two parts of reading CJK PDFs. missing_cjk_cmaps gets a temporary data folder holding
 * chosen collections under cMap and must name each collection that lacks a CMap file.
 * read_pdf_file must recover a line of Chinese from a CID-font PDF, but this runs only when the
 * installed poppler-data cMap folder exists.
 */
#include "sidecar/pdf_cjk_data.h"

#include <gtest/gtest.h>

#include "sidecar/ocr/pdf_reader.h"
#include "support/document_fixtures.h"
#include "support/temp_dir.h"

namespace kestrova::sidecar {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(PdfCjkData, NamesEachCollectionWhoseCMapsAreMissing) {
  struct Case {
    std::string name;
    std::vector<std::string> present;  // folders under cMap holding a CMap
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"all there", {"Adobe-GB1", "Adobe-CNS1", "Adobe-Japan1", "Adobe-Korea1"}, {}},
      {"no poppler-data", {}, {"Adobe-GB1", "Adobe-CNS1", "Adobe-Japan1", "Adobe-Korea1"}},
      {"Chinese only", {"Adobe-GB1", "Adobe-CNS1"}, {"Adobe-Japan1", "Adobe-Korea1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const auto& collection : c.present) {
      fs::create_directories(dir / "cMap" / collection);
      testing::write_file(dir / "cMap" / collection / "CMap", "%!PS");
    }
    // An empty folder is what a half-removed package leaves.
    fs::create_directories(dir / "cMap" / "Adobe-Korea1");
    EXPECT_EQ(missing_cjk_cmaps(dir.path()), c.want);
  }
}

TEST(PdfCjkData, ReadsChineseThroughAFontThePdfDoesNotEmbed) {
  if (!fs::is_directory(kPopplerDataDir / "cMap"))
    GTEST_SKIP() << "poppler-data is not installed (no " << kPopplerDataDir / "cMap"
                 << "): the CMaps this PDF needs are missing";
  TempDir dir;
  const std::string line = "租赁合同第一条：双方同意每月支付租金";
  testing::write_cid_font_pdf(dir / "contract.pdf", {line});
  const auto pages = read_pdf_file(
      dir / "contract.pdf", [](uint32_t, uint32_t) {}, ReadingDeadline::for_request_arriving_now());
  ASSERT_EQ(pages.read.size(), 1u);
  EXPECT_EQ(pages.read[0].text, line);
}

}  // namespace
}  // namespace kestrova::sidecar
