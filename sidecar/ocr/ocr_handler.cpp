/*
 * Handles an OCR request: it takes the optional job id and the file from the body, then reads the
 * document's text under a work limit that starts when the request arrives, and returns the result
 * as JSON. While it reads, each page is posted to the progress board under the job id. JobProgress
 * takes the job off the board when the handler returns or throws.
 */
#include "sidecar/ocr/ocr_handler.h"

#include <cstdio>
#include <optional>
#include <string>

#include "sidecar/ocr/document_ocr.h"
#include "sidecar/request_fields.h"
#include "utils/decimal_text.h"

namespace kestrova::sidecar {

namespace {

// Keeps the job on the board for as long as its request runs.
class JobProgress {
 public:
  JobProgress(ProgressBoard& board, std::optional<std::string> job_id)
      : board_(board), job_id_(std::move(job_id)) {}
  // Runs on return and on every exception, so the board never keeps a finished or failed job.
  ~JobProgress() {
    if (job_id_) board_.forget(*job_id_);
  }
  JobProgress(const JobProgress&) = delete;
  JobProgress& operator=(const JobProgress&) = delete;

  void report(uint32_t page, uint32_t total) {
    if (job_id_) board_.report(*job_id_, {page, total});
  }

 private:
  ProgressBoard& board_;
  const std::optional<std::string> job_id_;
};

}  // namespace

nlohmann::ordered_json handle_ocr(const nlohmann::json& body, ProgressBoard& progress) {
  // Taken before the body is checked, so the work limit counts from the request's arrival.
  const auto deadline = ReadingDeadline::for_request_arriving_now();
  std::optional<std::string> job_id = optional_text(body, "job_id");
  const auto file = existing_file(body);
  // Made only after the file check, so a bad body never puts a job on the board.
  JobProgress job(progress, std::move(job_id));
  const OcrResult result = read_document_text(
      file, [&](uint32_t page, uint32_t total) { job.report(page, total); }, deadline);
  std::fprintf(stderr, "[ocr] read %u page(s), confidence %s\n", result.pages,
               decimal_text(result.confidence, 2).c_str());
  return result.to_json();
}

}  // namespace kestrova::sidecar
