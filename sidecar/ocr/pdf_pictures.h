#pragma once
// How much of a PDF page raster pictures cover (images, inline images, image
// masks; in forms and annotations too): a scan, a photographed receipt or an
// ID card pasted on a born-digital page, whose text the page's layer lacks.
// Rules, vector logos and text draw no picture.
#include <filesystem>
#include <memory>

namespace kestrova::sidecar {

class PdfPictures {
 public:
  // Maps the pictures of `file`, a PDF its reader already opened; a file this
  // reader cannot open shows no picture.
  explicit PdfPictures(const std::filesystem::path& file);
  ~PdfPictures();
  PdfPictures(const PdfPictures&) = delete;
  PdfPictures& operator=(const PdfPictures&) = delete;

  // The share of page `index` (from 0) that its pictures cover, from 0 to 1;
  // overlapping pictures count twice, a picture past the page's edge whole.
  double covered_share(int index) const;

 private:
  struct Document;
  std::unique_ptr<Document> document_;
};

}  // namespace kestrova::sidecar
