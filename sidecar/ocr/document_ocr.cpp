#include "sidecar/ocr/document_ocr.h"

#include <fstream>
#include <string>

#include "sidecar/ocr/image_reader.h"
#include "sidecar/ocr/pdf_reader.h"

namespace kestrova::sidecar {

namespace {

// Readers accept a PDF header anywhere in the first kilobyte.
constexpr size_t kHeaderWindow = 1024;

bool is_pdf(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(kHeaderWindow, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  return head.find("%PDF-") != std::string::npos;
}

}  // namespace

OcrResult read_document_text(const std::filesystem::path& file, const PageListener& on_page,
                             const ReadingDeadline& deadline) {
  if (is_pdf(file)) return assemble_ocr_result(read_pdf_file(file, on_page, deadline));
  return assemble_ocr_result(read_image_file(file, on_page, deadline));
}

}  // namespace kestrova::sidecar
