/*
 * Checks shows_unexplained_ink on one-page PDFs written by test fixtures. Pages whose only ink is
 * text, including Chinese and vertical Japanese drawn through CID fonts, must answer false. A page
 * with a rule or a logo beside its text must answer true. Each case writes its PDF into a fresh
 * temporary directory, loads it with poppler, and passes page 0.
 */
#include "sidecar/ocr/pdf_page_rendering.h"

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include <functional>
#include <memory>

#include "sidecar/pdf_cjk_data.h"
#include "support/document_fixtures.h"
#include "support/temp_dir.h"

namespace kestrova::sidecar {
namespace {

using testing::PdfPage;
using testing::TempDir;

// The text layer explains the glyphs it shows, whichever way they are
// written; a rule or a logo is ink it does not explain.
TEST(PdfPageRendering, ShowsUnexplainedInkOnlyBesideTheTextLayer) {
  // The CID font cases cannot load without poppler-data's CMaps, so the whole test is skipped
  // instead of failing on each CJK case.
  if (!std::filesystem::is_directory(kPopplerDataDir / "cMap"))
    GTEST_SKIP() << "poppler-data is not installed: the CMaps these PDFs need are missing";
  using Writer = std::function<void(const std::filesystem::path&)>;
  // Turns a PdfPage description into a Writer, capturing the page by value so the returned lambda
  // outlives this call.
  const auto pdf_page = [](PdfPage page) {
    return [page](const std::filesystem::path& file) { testing::write_pdf(file, {page}); };
  };
  struct Case {
    std::string name;
    Writer write;
    bool want;
  };
  const Case cases[] = {
      {"lines of text", pdf_page({.lines = {"Annual report 2024", "Harbour Lettings"}}), false},
      {"Chinese line",
       [](const auto& file) { testing::write_cid_font_pdf(file, {"租赁合同第一条"}); }, false},
      {"Japanese written vertically",
       [](const auto& file) {
         testing::write_cid_font_pdf(file, {"賃貸借契約書", "東京都港区の部屋を貸す"},
                                     testing::kJapaneseMinchoVertical);
       },
       false},
      {"a rule under the text", pdf_page({.lines = {"Tenancy terms"}, .ruled = true}), true},
      {"a logo beside the text", pdf_page({.lines = {"Tenancy terms"}, .logo = true}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.write(dir / "page.pdf");
    const std::unique_ptr<poppler::document> pdf(
        poppler::document::load_from_file((dir / "page.pdf").string()));
    // A failed ASSERT here ends the whole test, not just this case, since there is no page left to
    // check.
    ASSERT_TRUE(pdf);
    const std::unique_ptr<poppler::page> page(pdf->create_page(0));
    ASSERT_TRUE(page);
    EXPECT_EQ(shows_unexplained_ink(*page), c.want);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
