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

}  // namespace

OcrResult read_document_text(const std::filesystem::path& file, const PageListener& on_page,
                             const ReadingDeadline& deadline) {
  if (is_pdf(file)) return assemble_ocr_result(read_pdf_file(file, on_page, deadline));
  return assemble_ocr_result(read_image_file(file, on_page, deadline));
}

}  // namespace kestrova::sidecar
