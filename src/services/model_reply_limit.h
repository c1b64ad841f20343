#pragma once
// How much of an answer from the language-model server is read. The server
// may be on the network (Settings lets the user point at one), so what it
// sends is outside input: the longest real answer (a batch of embeddings, a
// long chat reply) stays well under a megabyte.
#include <cstddef>
#include <string>

namespace kestrova::services {

inline constexpr size_t kMaxModelReplyBytes = size_t{8} << 20;
// One line of a streamed answer: a token or a progress report.
inline constexpr size_t kMaxModelLineBytes = size_t{1} << 20;

// "The model server's answer is larger than 8 MB; it was not read further."
std::string model_reply_too_large_text();

// "The model server sent a line longer than 1 MB; its answer was not read further."
std::string model_line_too_long_text();

}  // namespace kestrova::services
