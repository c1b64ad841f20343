#pragma once
// Embeddings from the model server's /api/embed, for the vector index.
#include <string>
#include <vector>

namespace kestrova::sidecar {

// Texts are sent at most this many to a request.
inline constexpr size_t kEmbedBatchSize = 16;

// One vector per text, in order, scaled to unit length (a zero vector stays
// zero). `server_url` is the model server's base without a trailing "/".
// Throws RequestError 502 when the server cannot be reached, answers another
// status (for example an embedding model it does not have) or an unusable
// body; the text names the status, never the document's text.
std::vector<std::vector<float>> embed_texts(const std::string& server_url, const std::string& model,
                                            const std::vector<std::string>& texts);

}  // namespace kestrova::sidecar
