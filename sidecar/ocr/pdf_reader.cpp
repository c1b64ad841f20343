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
#include <string>
#include <string_view>
#include <vector>

#include "sidecar/extract/line_end_hyphens.h"
#include "sidecar/extract/pattern.h"
#include "sidecar/ocr/page_picture.h"
#include "sidecar/ocr/recognizer_pool.h"
#include "sidecar/request_error.h"
#include "utils/utf8.h"

namespace kestrova::sidecar {

namespace fs = std::filesystem;

namespace {

constexpr double kRenderDpi = 300;
// A text layer this short may be a stamp a scanner or a fax put over the
// picture of the page, not the page's text.
constexpr size_t kThinTextLayer = 80;
// A thin layer is the page's text unless the page shows ink its text does not
// explain: more than this share of the page dark outside the text's boxes.
constexpr double kInkCheckDpi = 72;
constexpr double kUnexplainedInkShare = 0.001;
constexpr unsigned char kInkLevel = 160;    // darker than this is ink
constexpr double kTextBoxMarginPoints = 2;  // anti-aliasing bleeds past a glyph's box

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

std::string utf8_of(const poppler::ustring& text) {
  const poppler::byte_array bytes = text.to_utf8();
  return std::string(bytes.data(), bytes.size());
}

// Where `words[i]`, the last word of a line, ends in a hyphen that the layout
// dropped to join it to `words[i + 1]` at `at`: the two words as a reader
// reads them ("employ-" and "ment" as "employment", "Michigan-" and
// "Claremont" as "Michigan-Claremont", "FA-" and "2024" as "FA-2024").
// Nothing when the layout shows something else there.
std::optional<std::string> rejoined(std::string_view layout, size_t at,
                                    const std::vector<std::string>& words, size_t i) {
  const std::string& word = words[i];
  if (!word.ends_with('-') || i + 1 >= words.size()) return std::nullopt;
  const std::string& next = words[i + 1];
  const std::string unsplit = word.substr(0, word.size() - 1) + next;
  if (layout.substr(at, unsplit.size()) != unsplit) return std::nullopt;
  // The key fields' own rule for a line's end tells a split word from a hyphen
  // that belongs to what it joins.
  const bool split_word =
      to_utf8(with_line_end_hyphens_joined(to_utf16(word + "\n" + next))) == unsplit;
  return split_word ? unsplit : word + next;
}

// `layout` with the hyphens it dropped at lines' ends put back where a reader
// keeps them. The reading order joins a line ending in a hyphen to the next
// one without it, right for a split word and wrong for a compound or a name;
// the page's words, in the same order, still hold each hyphen. Where words
// and layout disagree the layout is kept as it is.
std::string with_dropped_hyphens_restored(const std::string& layout,
                                          const std::vector<std::string>& words) {
  std::string restored;
  size_t copied = 0, at = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    at = std::min(layout.find_first_not_of(" \t\r\n\f", at), layout.size());
    const std::string& word = words[i];
    if (layout.compare(at, word.size(), word) == 0) {
      at += word.size();
      continue;
    }
    const auto pair = rejoined(layout, at, words, i);
    if (!pair) return layout;
    restored.append(layout, copied, at - copied).append(*pair);
    at += word.size() - 1 + words[++i].size();
    copied = at;
  }
  return restored.append(layout, copied);
}

std::string text_layer(const poppler::page& page) {
  const std::string layout =
      utf8_of(page.text(poppler::rectf(), poppler::page::non_raw_non_physical_layout));
  std::vector<std::string> words;
  for (const poppler::text_box& box : page.text_list()) words.push_back(utf8_of(box.text()));
  const std::string text = with_dropped_hyphens_restored(layout, words);
  return std::string(trim_white_space(utf8_lossy(text)));
}

double render_dpi(const poppler::page& page) {
  const poppler::rectf box = page.page_rect();
  const double pixels_at_72 = std::max(1.0, box.width() * box.height());
  // A page larger than recognition needs (a poster, a plan) is drawn at a lower resolution.
  const double scale_limit = std::sqrt(static_cast<double>(kMaxReadingPixels) / pixels_at_72) * 72;
  return std::min(kRenderDpi, scale_limit);
}

size_t character_count(std::string_view utf8) {
  size_t count = 0;
  for (const char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

poppler::image render_gray(const poppler::page& page, double dpi) {
  poppler::page_renderer renderer;
  renderer.set_image_format(poppler::image::format_gray8);
  renderer.set_render_hint(poppler::page_renderer::antialiasing);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
  return renderer.render_page(&page, dpi, dpi);
}

// Marks the pixels of a rendering at `dpi` that the page's text boxes cover.
std::vector<bool> text_covered(const poppler::page& page, const poppler::image& picture,
                               double dpi) {
  const int width = picture.width(), height = picture.height();
  std::vector<bool> covered(static_cast<size_t>(width) * static_cast<size_t>(height), false);
  const double scale = dpi / 72;
  for (const poppler::text_box& box : page.text_list()) {
    const poppler::rectf area = box.bbox();
    const auto to_pixel = [&](double points, int limit) {
      return std::clamp(static_cast<int>(points * scale), 0, limit);
    };
    const int left = to_pixel(area.left() - kTextBoxMarginPoints, width);
    const int right = to_pixel(area.right() + kTextBoxMarginPoints + 1, width);
    const int top = to_pixel(area.top() - kTextBoxMarginPoints, height);
    const int bottom = to_pixel(area.bottom() + kTextBoxMarginPoints + 1, height);
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) covered[static_cast<size_t>(y) * width + x] = true;
  }
  return covered;
}

// Whether the page shows more than its text layer holds: a picture of text
// (a scan under a stamp), a drawing. A born-digital page shows only its text.
bool shows_unexplained_ink(const poppler::page& page) {
  const poppler::image picture = render_gray(page, kInkCheckDpi);
  if (!picture.is_valid()) return false;
  const std::vector<bool> covered = text_covered(page, picture, kInkCheckDpi);
  const auto* pixels = reinterpret_cast<const unsigned char*>(picture.const_data());
  size_t ink = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      if (pixels[static_cast<size_t>(y) * picture.bytes_per_row() + x] < kInkLevel &&
          !covered[static_cast<size_t>(y) * picture.width() + x])
        ++ink;
  const double area = static_cast<double>(picture.width()) * picture.height();
  return static_cast<double>(ink) > kUnexplainedInkShare * area;
}

bool needs_recognition(const poppler::page& page, const std::string& text_layer) {
  if (text_layer.empty()) return true;
  return character_count(text_layer) < kThinTextLayer && shows_unexplained_ink(page);
}

// The page as drawn, upright as the viewer shows it (with its /Rotate).
PixPtr rendered_picture(const poppler::page& page) {
  const double dpi = render_dpi(page);
  const poppler::image rendering = render_gray(page, dpi);
  if (!rendering.is_valid()) return nullptr;
  return gray_picture(reinterpret_cast<const unsigned char*>(rendering.const_data()),
                      rendering.width(), rendering.height(), rendering.bytes_per_row(),
                      static_cast<int>(dpi));
}

PageText recognise_page(const poppler::page& page, TextRecognizer& recognizer,
                        const ReadingDeadline& deadline) {
  const PixPtr picture = rendered_picture(page);
  if (!picture) return {"", 0};
  return recognizer.read_picture(picture.get(), deadline);
}

}  // namespace

std::vector<PageText> read_pdf_file(const fs::path& file, const PageListener& on_page,
                                    const ReadingDeadline& deadline) {
  const auto pdf = open_pdf(file);
  // Poppler counts no page when the page tree claims more than the file holds.
  check_page_count(pdf->pages());
  const auto total = static_cast<uint32_t>(pdf->pages());
  std::vector<PageText> pages;
  std::optional<RecognizerPool::Lease> recognizer;  // taken for the first page to recognise
  for (uint32_t number = 1; number <= total; ++number) {
    on_page(number, total);
    deadline.check(number, total);
    const std::unique_ptr<poppler::page> page(pdf->create_page(static_cast<int>(number - 1)));
    if (!page) {
      pages.push_back({"", 0});
      continue;
    }
    std::string text = text_layer(*page);
    if (!needs_recognition(*page, text)) {
      pages.push_back({std::move(text), 1});
      continue;
    }
    if (!recognizer) recognizer.emplace(shared_recognizers(), deadline);
    pages.push_back(recognise_page(*page, **recognizer, deadline));
    deadline.check(number, total);
  }
  return pages;
}

}  // namespace kestrova::sidecar
