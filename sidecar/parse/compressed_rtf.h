#pragma once
// Outlook keeps a message's rich-text body compressed (LZFu, a small LZ77
// whose dictionary starts filled with common RTF words) or stored as is
// (MELA), in the same framing, in a msg file and in TNEF alike.
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::sidecar {

// Decompressed RTF is never kept past this size: a stream of references
// expands up to eight and a half times.
inline constexpr size_t kMaxRtfBytes = size_t{64} << 20;

struct DecompressedRtf {
  std::string rtf;
  bool cut = false;  // the stream ended early, or its RTF passed its bound: the rest is lost
};

// The RTF of a compressed-RTF stream, up to `max_bytes` of it; nothing when
// its header names no known form or its checksum does not match (the bytes
// were damaged on the way).
std::optional<DecompressedRtf> decompress_rtf(std::string_view stream,
                                              size_t max_bytes = kMaxRtfBytes);

}  // namespace kestrova::sidecar
