#include "sidecar/ocr/text_recognizer.h"

#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <chrono>

#include "support/document_fixtures.h"
#include "support/temp_dir.h"

namespace kestrova::sidecar {
namespace {

// A page of many lines can take minutes to recognise: recognition gives up
// between words once the request's time has run out.
TEST(TextRecognizer, StopsRecognisingOnceTheDeadlinePasses) {
  testing::TempDir dir;
  testing::write_text_png(dir / "scan.png", {"Invoice 4471 from Harbour Freight", "Total due 250"});
  Pix* picture = pixRead((dir / "scan.png").c_str());
  ASSERT_NE(picture, nullptr);
  TextRecognizer recognizer;
  const PageText in_time =
      recognizer.read_picture(picture, ReadingDeadline::in(std::chrono::hours(1)));
  const PageText too_late =
      recognizer.read_picture(picture, ReadingDeadline(ReadingDeadline::Clock::now()));
  pixDestroy(&picture);
  EXPECT_NE(in_time.text.find("Harbour Freight"), std::string::npos) << in_time.text;
  EXPECT_EQ(too_late.text.find("Harbour"), std::string::npos) << too_late.text;
}

}  // namespace
}  // namespace kestrova::sidecar
