#include "sidecar/ocr/document_ocr.h"

#include <string>

#include "sidecar/file_head.h"
#include "sidecar/ocr/image_reader.h"
#include "sidecar/ocr/pdf_reader.h"

namespace kestrova::sidecar {

namespace {

// Readers accept a PDF header anywhere in the first kilobyte.
constexpr size_t kHeaderWindow = 1024;

bool is_pdf(const std::filesystem::path& file) {
  return read_file_head(file, kHeaderWindow).find("%PDF-") != std::string::npos;
}

// A document cut short by the request's bounds keeps its page count: fewer
// page offsets than pages tell where its text stops.
OcrResult result_of(const DocumentPages& document) {
  OcrResult result = assemble_ocr_result(document.read);
  result.pages = document.count;
  result.warnings = document.warnings;
  return result;
}

}  // namespace

OcrResult read_document_text(const std::filesystem::path& file, const PageListener& on_page,
                             const ReadingDeadline& deadline) {
  if (is_pdf(file)) return result_of(read_pdf_file(file, on_page, deadline));
  return result_of(read_image_file(file, on_page, deadline));
}

}  // namespace kestrova::sidecar
