/*
 * Writes a zero-byte file with each extension the readers accept and hands it to the matching
 * handler: OCR for a PDF or a picture, and parse for a docx or a mail. Each must throw
 * RequestError 422 with the same "the file is empty" text.
 */
#include "sidecar/request_fields.h"

#include <gtest/gtest.h>

#include <functional>

#include "sidecar/ocr/ocr_handler.h"
#include "sidecar/parse/parse_handler.h"
#include "sidecar/request_error.h"
#include "support/document_fixtures.h"
#include "support/temp_dir.h"

namespace kestrova::sidecar {
namespace {

using testing::TempDir;

TEST(RequestFields, SaysAFileIsEmptyWhicheverReaderIsAskedForIt) {
  struct Case {
    std::string name;
    std::string file;
    std::function<void(const nlohmann::json&)> handle;
    nlohmann::json more;  // the members besides file_path
  };
  // The OCR lambdas capture this board by reference, so it must outlive the cases array.
  ProgressBoard board;
  const Case cases[] = {
      {"a pdf to recognise",
       "scan.pdf",
       [&](const auto& body) { handle_ocr(body, board); },
       {{"job_id", nullptr}}},
      {"a picture to recognise",
       "photo.png",
       [&](const auto& body) { handle_ocr(body, board); },
       {{"job_id", "j"}}},
      {"a docx to parse",
       "lease.docx",
       [](const auto& body) { handle_parse(body); },
       {{"file_type", "docx"}}},
      {"a mail to parse",
       "notice.eml",
       [](const auto& body) { handle_parse(body); },
       {{"file_type", "eml"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    testing::write_file(dir / c.file, "");
    nlohmann::json body = c.more;
    body["file_path"] = (dir / c.file).string();
    try {
      c.handle(body);
      // Reached only if the handler returned without throwing. Any exception other than
      // RequestError escapes the loop and fails the test.
      ADD_FAILURE() << "read";
    } catch (const RequestError& e) {
      EXPECT_EQ(e.status(), 422);
      EXPECT_EQ(std::string(e.what()), "the file is empty");
    }
  }
}

}  // namespace
}  // namespace kestrova::sidecar
