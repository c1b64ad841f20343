#pragma once
// Ownership of a leptonica picture.
#include <leptonica/allheaders.h>

#include <memory>

namespace kestrova::sidecar {

struct PixDeleter {
  void operator()(Pix* picture) const { pixDestroy(&picture); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

}  // namespace kestrova::sidecar
