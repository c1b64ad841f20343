#pragma once
// The text that the full-text index stores for a document, so that Chinese
// is findable: the index keeps an unspaced run of ideographs as one token,
// while the keyword search asks for single ideographs, neighbouring pairs and
// whole runs. Each run is therefore followed by its ideographs and its pairs.
#include <string>
#include <string_view>

namespace kestrova::sidecar {

// `text` with every run of CJK ideographs (as the keyword search counts them)
// set apart by spaces and followed by each of its ideographs (runs of two or
// more) and each neighbouring pair (runs of three or more). Text without
// ideographs comes back unchanged.
std::string tokenized_for_full_text(std::string_view text);

}  // namespace kestrova::sidecar
