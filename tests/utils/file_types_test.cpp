/*
 * A table test that the file type and MIME type come from the text after the last dot, compared
 * without ASCII case. A name with no dot is classified as a whole, and a name ending in a dot has
 * an empty extension.
 */
#include "utils/file_types.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestrova {
namespace {

TEST(FileTypes, ClassifyByTheTextAfterTheLastDotIgnoringAsciiCase) {
  struct Case {
    std::string name;
    std::string file_type;
    std::optional<std::string> mime_type;
  };
  const std::string kDocx =
      "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
  const std::string kXlsx = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  // Only the last dot counts. "backup.pdf.gz" reads "gz" and is "other", while "archive.gz.pdf" is
  // a pdf. Some types have no MIME type: gif, bmp, webp and tiff are "image" without one, and
  // "sheet.xls" is "xlsx" without one.
  const Case cases[] = {
      {"report.pdf", "pdf", "application/pdf"},
      {"Report.PDF", "pdf", "application/pdf"},
      {"scan.JPEG", "image", "image/jpeg"},
      {"a.jpg", "image", "image/jpeg"},
      {"a.png", "image", "image/png"},
      {"a.gif", "image", std::nullopt},
      {"a.bmp", "image", std::nullopt},
      {"photo.webp", "image", std::nullopt},
      {"a.tiff", "image", std::nullopt},
      {"scan.tif", "image", std::nullopt},
      {"SCAN.TIF", "image", std::nullopt},
      {"letter.docx", "docx", kDocx},
      {"letter.doc", "other", std::nullopt},
      {"sheet.xlsx", "xlsx", kXlsx},
      {"sheet.xls", "xlsx", std::nullopt},
      {"mail.eml", "eml", "message/rfc822"},
      {"mail.msg", "msg", "application/vnd.ms-outlook"},
      {"notes.txt", "other", std::nullopt},
      {"backup.pdf.gz", "other", std::nullopt},
      {"archive.gz.pdf", "pdf", "application/pdf"},
      {"pdf", "pdf", "application/pdf"},
      {"notes.", "other", std::nullopt},
      {".pdf", "pdf", "application/pdf"},
      {"", "other", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both functions are given the whole file name, not an extension cut out beforehand.
    EXPECT_EQ(file_type_for_extension(c.name), c.file_type);
    EXPECT_EQ(mime_type_for_extension(c.name), c.mime_type);
  }
}

}  // namespace
}  // namespace kestrova
