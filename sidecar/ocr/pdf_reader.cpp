#include "sidecar/ocr/pdf_reader.h"

#include <poppler-document.h>
#include <poppler-page.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "sidecar/ocr/pdf_page_cost.h"
#include "sidecar/ocr/pdf_page_rendering.h"
#include "sidecar/ocr/pdf_pictures.h"
#include "sidecar/ocr/pdf_text_layer.h"
#include "sidecar/ocr/poppler_messages.h"
#include "sidecar/ocr/recognizer_pool.h"
#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace fs = std::filesystem;

namespace {

// A text layer this short may be a stamp a scanner or a fax put over the
// picture of a page, or a cover page's code beside a logo: such a page is
// looked at for what its layer lacks.
constexpr size_t kThinTextLayer = 80;
// Pictures covering this share of a page are a scan or a photograph pasted on
// it (an ID card covers 7% of A4), not a logo or an icon, whatever the length
// of the text beside them.
constexpr double kPastedPictureShare = 0.02;
// Pictures covering this share of a page are the page itself, scanned: a long
// layer over them is the scan's own text (a searchable scan), which reading
// them again would only repeat, at the cost of recognising every page.
constexpr double kScannedPageShare = 0.8;
// What recognition reads beside a text layer is kept only when it is sure of
// it: a logo or a rule read as letters is a guess.
constexpr double kMinAddedConfidence = 0.8;

std::unique_ptr<poppler::document> open_pdf(const fs::path& file) {
  std::unique_ptr<poppler::document> pdf(poppler::document::load_from_file(file.string()));
  if (!pdf) throw RequestError(422, "the PDF cannot be read");
  if (pdf->is_locked()) throw RequestError(422, "the PDF is protected by a password");
  return pdf;
}

// The layer followed by the text recognised on the rest of the page; the
// confidence of each weighs by its length.
PageText with_recognised_text(std::string layer, const PageText& recognised) {
  if (recognised.text.empty() || recognised.confidence < kMinAddedConfidence)
    return {std::move(layer), 1};
  const auto layer_length = static_cast<double>(character_count(layer));
  const auto added_length = static_cast<double>(character_count(recognised.text));
  const double confidence =
      (layer_length + added_length * recognised.confidence) / (layer_length + added_length);
  return {layer + "\n" + recognised.text, confidence};
}

// Reads the pages of a document in order, recognition taken for the first page that needs it.
class PdfPages {
 public:
  PdfPages(const fs::path& file, poppler::document& pdf, const ReadingDeadline& deadline)
      : file_(file), pdf_(pdf), deadline_(deadline), costs_(file) {}

  // A page with a text layer that reads is that layer, with what recognition
  // reads on what the layer lacks; any other page is recognised whole. A page
  // whose drawing costs past the bounds is read as far as they allow.
  void read_page(uint32_t number, BoundedPages& pages) {
    const std::unique_ptr<poppler::page> page(pdf_.create_page(static_cast<int>(number - 1)));
    if (!page) return pages.keep({"", 0});
    PageCheck cost = costs_.check(static_cast<int>(number), deadline_);
    if (cost.cost == PageCost::kStopped) return pages.keep_recognised({"", 0}, number);
    if (cost.cost != PageCost::kFits) pages.warn(number, what_is_left(cost.cost));
    switch (cost.cost) {
      case PageCost::kFits:
        return read_drawable_page(*page, number, pages);
      case PageCost::kTooManyOperations:
        return pages.keep(layer_or_nothing(std::move(cost.text_before_bound)));
      case PageCost::kPictureTooLarge:
        return pages.keep(layer_or_nothing(text_layer(*page)));
      default:
        return pages.keep({"", 0});
    }
  }

 private:
  // Text a page's drawing shows, as certain as a text layer, if it reads.
  static PageText layer_or_nothing(std::string layer) {
    if (!layer_reads(layer)) return {"", 0};
    return {std::move(layer), 1};
  }

  void read_drawable_page(const poppler::page& page, uint32_t number, BoundedPages& pages) {
    std::string layer = text_layer(page);
    if (!layer_reads(layer))
      return pages.keep_recognised(recognise(page, false, number, pages), number);
    if (!lacks_text(page, number - 1, layer)) return pages.keep({std::move(layer), 1});
    const PageText beside = recognise(page, true, number, pages);
    // What the deadline cut short adds nothing to the layer, which stays whole.
    if (deadline_.passed()) return pages.keep({std::move(layer), 1});
    pages.keep(with_recognised_text(std::move(layer), beside));
  }

  // Whether page `index` shows text its `layer` does not hold: a thin layer
  // beside ink it does not explain (a stamp over a scan, a code beside a
  // logo), or a layer of any length beside a pasted picture.
  bool lacks_text(const poppler::page& page, int index, const std::string& layer) {
    if (character_count(layer) < kThinTextLayer) return shows_unexplained_ink(page);
    if (!pictures_) pictures_.emplace(file_);
    const double share = pictures_->covered_share(index);
    return share >= kPastedPictureShare && share < kScannedPageShare;
  }

  // Page `number` drawn and recognised; one drawn below the usual resolution is noted.
  PageText recognise(const poppler::page& page, bool text_layer_hidden, uint32_t number,
                     BoundedPages& pages) {
    if (!recognizer_) recognizer_.emplace(shared_recognizers(), deadline_);
    PixPtr picture = rendered_picture(page, text_layer_hidden);
    if (!picture) return {"", 0};
    const double dpi = recognition_dpi(page);
    if (dpi < kRecognitionDpi)
      pages.warn(number, "is larger than recognition reads at once: it was drawn at " +
                             std::to_string(static_cast<int>(dpi)) + " dpi rather than " +
                             std::to_string(static_cast<int>(kRecognitionDpi)));
    return (*recognizer_)->read_picture(std::move(picture), deadline_);
  }

  const fs::path& file_;
  poppler::document& pdf_;
  const ReadingDeadline& deadline_;
  PdfPageCost costs_;
  std::optional<PdfPictures> pictures_;
  std::optional<RecognizerPool::Lease> recognizer_;
};

}  // namespace

DocumentPages read_pdf_file(const fs::path& file, const PageListener& on_page,
                            const ReadingDeadline& deadline) {
  const PopplerMessages messages;
  const auto pdf = open_pdf(file);
  // Poppler counts no page when the page tree claims more than the file holds.
  check_has_pages(pdf->pages());
  const auto total = static_cast<uint32_t>(pdf->pages());
  BoundedPages pages(total, deadline);
  PdfPages reader(file, *pdf, deadline);
  for (uint32_t number = 1; number <= total; ++number) {
    on_page(number, total);
    if (!pages.may_read(number)) break;
    reader.read_page(number, pages);
  }
  return std::move(pages).finish();
}

}  // namespace kestrova::sidecar
