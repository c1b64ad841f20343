#pragma once
// How large the bitmaps of a JBIG2 stream are, read from its segments'
// headers without decoding them. A PDF's picture dictionary states a size,
// but the decoder allocates the page and regions the stream itself declares:
// a few dozen bytes can declare a page of gigabytes.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace kestrova::sidecar {

// Gives the next `count` bytes of the stream into `into`; answers how many it
// gave (fewer only at the end of the stream).
using ByteSource = std::function<size_t(uint8_t* into, size_t count)>;

// The bytes of the largest bitmap (page or region, a bit a pixel) that the
// segments of an embedded JBIG2 stream (as a PDF holds it, without the file
// header) declare, read from `source` until its end, a segment of unknown
// length, or `max_read` bytes.
size_t jbig2_largest_bitmap_bytes(const ByteSource& source, size_t max_read);

}  // namespace kestrova::sidecar
