#pragma once
// The size a BMP or GIF file announces, read from its first bytes. Leptonica
// decodes these two whole to tell their size, which is what a size check
// before decoding must avoid.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrova::sidecar {

struct PictureSize {
  int64_t width = 0;
  int64_t height = 0;
};

// Nothing when the bytes are not a whole header of that format. For a GIF,
// the larger of the screen and the first picture on it.
std::optional<PictureSize> announced_bmp_size(std::string_view head);
std::optional<PictureSize> announced_gif_size(std::string_view head);

// Whether a PNG's header announces its rows interlaced: such rows come only
// with the whole picture.
bool announced_png_interlace(std::string_view head);

}  // namespace kestrova::sidecar
