#pragma once
// The shape of the characters a reading found. A Han character fills a
// square; Latin letters and digits are narrower than they are tall. The Latin
// languages read a sign of Han characters drawn in one or two shapes each as
// as many confident capitals or digits, on characters as wide as they are tall.
namespace tesseract {
class TessBaseAPI;
}  // namespace tesseract

namespace kestrova::sidecar {

// Whether the characters of what `reader` recognised last are, on the mean,
// about as wide as they are tall; called before the reader is cleared.
bool reads_square_characters(tesseract::TessBaseAPI& reader);

}  // namespace kestrova::sidecar
