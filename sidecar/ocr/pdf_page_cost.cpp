#include "sidecar/ocr/pdf_page_cost.h"

// Poppler's own classes: its C++ and GLib front ends draw a page whole, with
// no way to stop it; its core lets the drawing ask whether to go on.
#include <GfxState.h>
#include <OutputDev.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "sidecar/extract/pattern.h"
#include "sidecar/ocr/jbig2_extent.h"
#include "utils/utf8.h"

namespace kestrova::sidecar {

namespace {

// Poppler asks whether to stop once every eleven operations it runs.
constexpr long kOperationsPerAbortCheck = 11;
// The filters of pictures: what they decode is pixels, not drawing.
constexpr std::array<std::string_view, 4> kPictureFilters = {"JBIG2Decode", "JPXDecode",
                                                             "DCTDecode", "CCITTFaxDecode"};

// The largest bitmap the segments of JBIG2 stream `picture` declare, whatever
// its dictionary says.
size_t jbig2_declared_bytes(Stream* picture) {
  Stream* input = picture->getNextStream();
  if (!input) return 0;
  input->reset();
  const size_t bytes = jbig2_largest_bitmap_bytes(
      [input](uint8_t* into, size_t count) {
        size_t given = 0;
        while (given < count) {
          const int got = input->doGetChars(static_cast<int>(count - given), into + given);
          if (got <= 0) break;
          given += static_cast<size_t>(got);
        }
        return given;
      },
      kMaxPageContentBytes);
  input->close();
  return bytes;
}

// The bytes a picture decoded whole holds: JBIG2 a bit a pixel, JPEG 2000
// (as OpenJPEG decodes it) four bytes a sample.
size_t whole_picture_bytes(Stream* picture, int width, int height, int samples) {
  if (!picture || width <= 0 || height <= 0) return 0;
  const auto pixels = static_cast<double>(width) * height;
  switch (picture->getKind()) {
    case strJBIG2:
      return std::max(static_cast<size_t>(std::min(pixels / 8, 1e18)),
                      jbig2_declared_bytes(picture));
    case strJPX:
      return static_cast<size_t>(std::min(pixels * std::max(samples, 1) * 4, 1e18));
    default:
      return 0;
  }
}

// Runs a page's drawing without drawing: what it costs is counted, and no
// picture is decoded.
class CountingDevice : public OutputDev {
 public:
  bool upsideDown() override { return true; }
  bool useDrawChar() override { return false; }
  // Type 3 glyphs are drawings of their own, counted as the page's.
  bool interpretType3Chars() override { return true; }

  void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
                     bool interpolate, bool inlineImg) override {
    note_picture(str, width, height, 1);
    OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
  }
  void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                 GfxImageColorMap* colorMap, bool interpolate, const int* maskColors,
                 bool inlineImg) override {
    note_picture(str, width, height, colorMap ? colorMap->getNumPixelComps() : 1);
    OutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors,
                         inlineImg);
  }
  void drawMaskedImage(GfxState*, Object*, Stream* str, int width, int height,
                       GfxImageColorMap* colorMap, bool, Stream* maskStr, int maskWidth,
                       int maskHeight, bool, bool) override {
    note_picture(str, width, height, colorMap ? colorMap->getNumPixelComps() : 1);
    note_picture(maskStr, maskWidth, maskHeight, 1);
  }
  void drawSoftMaskedImage(GfxState*, Object*, Stream* str, int width, int height,
                           GfxImageColorMap* colorMap, bool, Stream* maskStr, int maskWidth,
                           int maskHeight, GfxImageColorMap* maskColorMap, bool) override {
    note_picture(str, width, height, colorMap ? colorMap->getNumPixelComps() : 1);
    note_picture(maskStr, maskWidth, maskHeight,
                 maskColorMap ? maskColorMap->getNumPixelComps() : 1);
  }

  bool draws_too_large_picture() const { return too_large_picture_; }

 private:
  void note_picture(Stream* str, int width, int height, int samples) {
    if (whole_picture_bytes(str, width, height, samples) > kMaxWholePictureBytes)
      too_large_picture_ = true;
  }

  bool too_large_picture_ = false;
};

// The drawing's answer to "stop?": at the deadline, or past the operations a page may run.
struct DrawingWatch {
  const ReadingDeadline& deadline;
  long checks_left = kMaxPageOperations / kOperationsPerAbortCheck;
  bool stopped_by_deadline = false;
  bool past_operations = false;

  static bool should_stop(void* data) {
    auto& watch = *static_cast<DrawingWatch*>(data);
    if (watch.deadline.passed()) watch.stopped_by_deadline = true;
    if (--watch.checks_left < 0) watch.past_operations = true;
    return watch.stopped_by_deadline || watch.past_operations;
  }
};

void draw(Page& page, OutputDev& device, DrawingWatch& watch) {
  page.displaySlice(&device, 72, 72, 0, false, true, -1, -1, -1, -1, false,
                    &DrawingWatch::should_stop, &watch);
}

std::vector<std::string> filter_names(Object& stream) {
  std::vector<std::string> names;
  const Object filter = stream.streamGetDict()->lookup("Filter");
  if (filter.isName()) names.emplace_back(filter.getName());
  if (filter.isArray())
    for (int i = 0; i < filter.arrayGetLength(); ++i) {
      const Object name = filter.arrayGet(i);
      if (name.isName()) names.emplace_back(name.getName());
    }
  return names;
}

bool has_picture_filter(Object& stream) {
  for (const std::string& name : filter_names(stream))
    for (const std::string_view picture : kPictureFilters)
      if (name == picture) return true;
  return false;
}

// The page's content streams, in the order they are drawn.
std::vector<Object> content_streams(Page& page) {
  std::vector<Object> streams;
  Object contents = page.getContents();
  if (contents.isStream())
    streams.push_back(std::move(contents));
  else if (contents.isArray())
    for (int i = 0; i < contents.arrayGetLength(); ++i) {
      Object part = contents.arrayGet(i);
      if (part.isStream()) streams.push_back(std::move(part));
    }
  return streams;
}

// Whether the page's content decodes past `limit` bytes, read through a block
// at a time; the deadline stops the reading, and says the content fits.
bool content_decodes_past(Page& page, size_t limit, const ReadingDeadline& deadline) {
  std::vector<unsigned char> block(1 << 16);
  size_t decoded = 0;
  for (Object& part : content_streams(page)) {
    Stream* stream = part.getStream();
    stream->reset();
    int got = 0;
    while (decoded <= limit && !deadline.passed() &&
           (got = stream->doGetChars(static_cast<int>(block.size()), block.data())) > 0)
      decoded += static_cast<size_t>(got);
    stream->close();
    if (decoded > limit) return true;
  }
  return false;
}

bool content_is_picture(Page& page) {
  for (Object& part : content_streams(page))
    if (has_picture_filter(part)) return true;
  return false;
}

// The text the page's drawing shows before its bound, in reading order.
PageCheck text_before_bound(Page& page, const ReadingDeadline& deadline) {
  TextOutputDev text(nullptr, false, 0, false, false);
  DrawingWatch watch{deadline};
  draw(page, text, watch);
  if (watch.stopped_by_deadline) return {PageCost::kStopped, ""};
  constexpr double kEverywhere = 1e9;
  const std::unique_ptr<GooString> shown(
      text.getText(-kEverywhere, -kEverywhere, kEverywhere, kEverywhere));
  const std::string utf8 = shown ? shown->toStr() : "";
  return {PageCost::kTooManyOperations, std::string(trim_white_space(utf8_lossy(utf8)))};
}

}  // namespace

std::string what_is_left(PageCost cost) {
  const auto megabytes = [](size_t bytes) { return std::to_string(bytes >> 20) + " MB"; };
  switch (cost) {
    case PageCost::kContentTooLarge:
      return "was not read: its content decodes to more than " + megabytes(kMaxPageContentBytes);
    case PageCost::kContentNotDrawing:
      return "was not read: its content is encoded as a picture, not as drawing";
    case PageCost::kTooManyOperations:
      return "draws more than " + std::to_string(kMaxPageOperations) +
             " operations: only the text shown before them was read";
    case PageCost::kPictureTooLarge:
      return "holds a picture that decodes to more than " + megabytes(kMaxWholePictureBytes) +
             ": only its text layer was read";
    default:
      return "";
  }
}

struct PdfPageCost::Document {
  PDFDoc pdf;
  explicit Document(const std::filesystem::path& file)
      : pdf(std::make_unique<GooString>(file.c_str())) {}
};

PdfPageCost::PdfPageCost(const std::filesystem::path& file)
    : document_(std::make_unique<Document>(file)) {}

PdfPageCost::~PdfPageCost() = default;

PageCheck PdfPageCost::check(int number, const ReadingDeadline& deadline) {
  if (!document_->pdf.isOk()) return {};
  Page* page = document_->pdf.getPage(number);
  if (!page || !page->isOk()) return {};
  if (content_is_picture(*page)) return {PageCost::kContentNotDrawing, ""};
  if (content_decodes_past(*page, kMaxPageContentBytes, deadline))
    return {PageCost::kContentTooLarge, ""};
  CountingDevice counter;
  DrawingWatch watch{deadline};
  draw(*page, counter, watch);
  if (watch.stopped_by_deadline) return {PageCost::kStopped, ""};
  if (watch.past_operations) return text_before_bound(*page, deadline);
  if (counter.draws_too_large_picture()) return {PageCost::kPictureTooLarge, ""};
  return {};
}

}  // namespace kestrova::sidecar
