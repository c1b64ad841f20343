#include "sidecar/ocr/image_reader.h"

#include <leptonica/allheaders.h>

#include <memory>
#include <mutex>

#include "sidecar/ocr/recognizer_pool.h"
#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace {

struct PixDeleter {
  void operator()(Pix* picture) const { pixDestroy(&picture); }
};

// Leptonica writes its complaints about unreadable files to stderr untagged;
// the reply says what went wrong.
void quiet_leptonica() {
  static std::once_flag once;
  std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

}  // namespace

PageText read_image_file(const std::filesystem::path& file) {
  quiet_leptonica();
  std::unique_ptr<Pix, PixDeleter> picture(pixRead(file.c_str()));
  if (!picture) throw RequestError(422, "the image cannot be read");
  return shared_recognizers().borrow()->read_picture(picture.get());
}

}  // namespace kestrova::sidecar
