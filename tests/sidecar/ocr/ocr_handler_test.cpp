/*
 * Tests handle_ocr, which takes a JSON request with a file_path and an optional job_id, reads the
 * document and answers with an ordered JSON record. A bad request or a file it cannot read is
 * refused by throwing RequestError, whose status the tests compare.
 */
#include "sidecar/ocr/ocr_handler.h"

#include <gtest/gtest.h>

#include "sidecar/request_error.h"
#include "support/document_fixtures.h"
#include "support/temp_dir.h"

namespace kestrova::sidecar {
namespace {

using testing::TempDir;

// Runs one request on a fresh board and returns the thrown status, or 200 when the handler
// returns. Any other exception escapes and fails the test.
int status_of(const nlohmann::json& body) {
  ProgressBoard board;
  try {
    handle_ocr(body, board);
  } catch (const RequestError& e) {
    return e.status();
  }
  return 200;
}

TEST(OcrHandler, AnswersTheRecordWithItsKeysInOrderAndLeavesNoProgressBehind) {
  TempDir dir;
  testing::write_pdf(dir / "a.pdf", {{{"Statement of account"}, false}, {{"Page two"}, false}});
  ProgressBoard board;
  const auto reply =
      handle_ocr({{"file_path", (dir / "a.pdf").string()}, {"job_id", "job-1"}}, board);
  // ordered_json iterates members in insertion order, so this records the order in which the reply
  // was built.
  std::vector<std::string> keys;
  for (const auto& [key, value] : reply.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"text", "confidence", "languages_detected", "pages",
                                            "page_offsets", "warnings"}));
  EXPECT_EQ(reply["warnings"], nlohmann::ordered_json::array()) << "nothing was left out";
  EXPECT_EQ(reply["text"], "Statement of account\n\nPage two");
  EXPECT_EQ(reply["pages"], 2);
  // The second page starts at 22: "Statement of account" is 20 characters, plus the 2 of the blank
  // line.
  EXPECT_EQ(reply["page_offsets"], nlohmann::ordered_json::parse("[0, 22]"));
  EXPECT_TRUE(reply["confidence"].is_number());
  // Once the handler has returned, the board must hold no progress for the job.
  EXPECT_EQ(board.current("job-1").total, 0u) << "progress outlives its request";
}

TEST(OcrHandler, RefusesBadRequestsAndFilesItCannotRead) {
  TempDir dir;
  testing::write_file(dir / "notes.txt", "nothing to see");
  testing::write_page_tree_pdf(dir / "empty.pdf", 0, 0);
  struct Case {
    std::string name;
    nlohmann::json body;
    int want;
  };
  // A malformed field gives 400 and an absent path gives 404. A path that exists but is no
  // readable document with a page gives 422. A null job_id passes the field checks, since that
  // case fails only at reading.
  const Case cases[] = {
      {"no file_path", {{"job_id", "j"}}, 400},
      {"empty file_path", {{"file_path", ""}}, 400},
      {"file_path not text", {{"file_path", 12}}, 400},
      {"job_id not text", {{"file_path", (dir / "notes.txt").string()}, {"job_id", 7}}, 400},
      {"missing file", {{"file_path", (dir / "gone.pdf").string()}}, 404},
      {"a folder", {{"file_path", dir.path().string()}}, 422},
      {"not a document", {{"file_path", (dir / "notes.txt").string()}, {"job_id", nullptr}}, 422},
      {"no page", {{"file_path", (dir / "empty.pdf").string()}, {"job_id", "j"}}, 422},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(status_of(c.body), c.want);
  }
}

}  // namespace
}  // namespace kestrova::sidecar
