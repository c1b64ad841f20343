#include "sidecar/ocr/pdf_pictures.h"

#include <poppler.h>

#include <algorithm>
#include <cmath>

namespace kestrova::sidecar {

// Poppler's GLib front end maps where a page draws its pictures without
// decoding them: one pass over the page's drawing, at no cost of rendering.
// The mapped rectangles' corners are not always where the picture lies (a
// picture turned or taller than its drawing), but their size is its size.
struct PdfPictures::Document {
  PopplerDocument* pdf = nullptr;
  ~Document() {
    if (pdf) g_object_unref(pdf);
  }
};

PdfPictures::PdfPictures(const std::filesystem::path& file) : document_(new Document) {
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  if (!uri) return;
  document_->pdf = poppler_document_new_from_file(uri, nullptr, nullptr);
  g_free(uri);
}

PdfPictures::~PdfPictures() = default;

double PdfPictures::covered_share(int index) const {
  if (!document_->pdf) return 0;
  PopplerPage* page = poppler_document_get_page(document_->pdf, index);
  if (!page) return 0;
  double width = 0, height = 0;
  poppler_page_get_size(page, &width, &height);
  GList* pictures = poppler_page_get_image_mapping(page);
  double covered = 0;
  for (const GList* item = pictures; item; item = item->next) {
    const PopplerRectangle& area = static_cast<const PopplerImageMapping*>(item->data)->area;
    covered += std::abs((area.x2 - area.x1) * (area.y2 - area.y1));
  }
  poppler_page_free_image_mapping(pictures);
  g_object_unref(page);
  const double page_area = width * height;
  return page_area > 0 ? std::min(1.0, covered / page_area) : 0;
}

}  // namespace kestrova::sidecar
