#include "sidecar/ocr/pdf_reader.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include "sidecar/ocr/recognizer_pool.h"
#include "sidecar/request_error.h"
#include "utils/utf8.h"

namespace kestrova::sidecar {

namespace fs = std::filesystem;

namespace {

constexpr double kRenderDpi = 300;
// A rendering larger than this (a poster, a plan) is made at a lower resolution.
constexpr double kMaxRenderPixels = 60e6;

void report_poppler_message(const std::string& message, void*) {
  std::fprintf(stderr, "[ocr] poppler: %s\n", message.c_str());
}

void route_poppler_messages() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function(report_poppler_message, nullptr); });
}

std::unique_ptr<poppler::document> open_pdf(const fs::path& file) {
  route_poppler_messages();
  std::unique_ptr<poppler::document> pdf(poppler::document::load_from_file(file.string()));
  if (!pdf) throw RequestError(422, "the PDF cannot be read");
  if (pdf->is_locked()) throw RequestError(422, "the PDF is protected by a password");
  return pdf;
}

std::string text_layer(const poppler::page& page) {
  const poppler::byte_array bytes =
      page.text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
  return std::string(trim_white_space(utf8_lossy(std::string_view(bytes.data(), bytes.size()))));
}

double render_dpi(const poppler::page& page) {
  const poppler::rectf box = page.page_rect();
  const double pixels_at_72 = std::max(1.0, box.width() * box.height());
  const double scale_limit = std::sqrt(kMaxRenderPixels / pixels_at_72) * 72;
  return std::min(kRenderDpi, scale_limit);
}

PageText recognise_page(const poppler::page& page, TextRecognizer& recognizer) {
  poppler::page_renderer renderer;
  renderer.set_image_format(poppler::image::format_gray8);
  renderer.set_render_hint(poppler::page_renderer::antialiasing);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
  const double dpi = render_dpi(page);
  const poppler::image picture = renderer.render_page(&page, dpi, dpi);
  if (!picture.is_valid()) return {"", 0};
  return recognizer.read_gray(reinterpret_cast<const unsigned char*>(picture.const_data()),
                              picture.width(), picture.height(), picture.bytes_per_row(),
                              static_cast<int>(dpi));
}

}  // namespace

std::vector<PageText> read_pdf_file(const fs::path& file, const PageListener& on_page) {
  const auto pdf = open_pdf(file);
  const int total = pdf->pages();
  std::vector<PageText> pages;
  std::optional<RecognizerPool::Lease> recognizer;  // taken for the first page without text
  for (int i = 0; i < total; ++i) {
    on_page(static_cast<uint32_t>(i + 1), static_cast<uint32_t>(total));
    const std::unique_ptr<poppler::page> page(pdf->create_page(i));
    if (!page) {
      pages.push_back({"", 0});
      continue;
    }
    std::string text = text_layer(*page);
    if (!text.empty()) {
      pages.push_back({std::move(text), 1});
      continue;
    }
    if (!recognizer) recognizer.emplace(shared_recognizers());
    pages.push_back(recognise_page(*page, **recognizer));
  }
  return pages;
}

}  // namespace kestrova::sidecar
