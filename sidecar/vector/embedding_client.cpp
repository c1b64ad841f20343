/*
 * Turns texts into unit-length embedding vectors by posting them in batches to the model server's
 * /api/embed and checking each reply. embed_texts slices the input by kEmbedBatchSize, embed_batch
 * sends one slice through post_embed, parses the reply with a depth bound and appends one vector
 * per text to a shared output, so the vectors come out in the texts' order. Every failure on the
 * way, whether transport, status, size or shape, ends as a RequestError 502.
 */
#include "sidecar/vector/embedding_client.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "services/http_client.h"
#include "services/model_reply_limit.h"
#include "sidecar/bounded_json.h"
#include "sidecar/request_error.h"

namespace kestrova::sidecar {

namespace {

using namespace std::chrono_literals;

constexpr auto kConnectTimeout = 5s;
// A large batch on a CPU-only machine takes a while.
constexpr auto kBatchTimeout = 600s;

// Shared by every shape check below, so any malformed reply gets the same 502 text.
[[noreturn]] void unusable_reply() {
  throw RequestError(502, "unusable reply from the model server");
}

// Divides each value by the square root of the summed squares, summed in double; e.g. [3, 4] sums
// to 25, root 5, giving [0.6, 0.8]. All zeros leave the sum at 0 and the vector unchanged, since
// dividing by zero would give NaN.
std::vector<float> unit_vector(const nlohmann::json& numbers) {
  if (!numbers.is_array() || numbers.empty()) unusable_reply();
  std::vector<float> vector;
  vector.reserve(numbers.size());
  double norm = 0;
  for (const auto& number : numbers) {
    if (!number.is_number()) unusable_reply();
    const double value = number.get<double>();
    norm += value * value;
    vector.push_back(static_cast<float>(value));
  }
  if (norm > 0)
    for (float& value : vector) value = static_cast<float>(value / std::sqrt(norm));
  return vector;
}

std::string post_embed(const std::string& server_url, const std::string& model,
                       const std::vector<std::string>& batch) {
  services::HttpRequest request;
  request.method = "POST";
  request.url = server_url + "/api/embed";
  request.json_body = nlohmann::json{{"model", model}, {"input", batch}}.dump();
  request.connect_timeout = kConnectTimeout;
  request.total_timeout = kBatchTimeout;
  services::WholeReply reply;
  try {
    // Replies beyond kMaxModelReplyBytes surface as ReplyTooLarge and become a 502 of their own.
    reply =
        services::fetch_whole(request, /*body_on_failure=*/false, services::kMaxModelReplyBytes);
  } catch (const services::ReplyTooLarge&) {
    throw RequestError(502, services::model_reply_too_large_text());
  } catch (const services::HttpError& e) {
    throw RequestError(502, std::string("model server request failed: ") + e.what());
  }
  // A reply that arrived with a non-success status is still a 502; its text carries only the
  // number.
  if (!services::is_success(reply.status))
    throw RequestError(502, "model server answered HTTP " + std::to_string(reply.status));
  return reply.body;
}

void embed_batch(const std::string& server_url, const std::string& model,
                 const std::vector<std::string>& batch, std::vector<std::vector<float>>& out) {
  // Only nesting past kMaxJsonDepth gets its own text; any other reply that is not an object with
  // "embeddings" falls to the generic 502 below.
  const BoundedJson reply = parse_bounded_json(post_embed(server_url, model, batch));
  if (reply.fault == JsonFault::kTooDeep)
    throw RequestError(502, "unusable reply from the model server: nested deeper than " +
                                std::to_string(kMaxJsonDepth) + " levels");
  const nlohmann::json& body = reply.value;
  if (!body.is_object() || !body.contains("embeddings")) unusable_reply();
  const auto& embeddings = body["embeddings"];
  // One embedding per text is required, or texts and vectors would pair up wrongly.
  if (!embeddings.is_array() || embeddings.size() != batch.size()) unusable_reply();
  for (const auto& numbers : embeddings) {
    out.push_back(unit_vector(numbers));
    // out.front() is the first vector of all batches so far, so every vector across every batch
    // must share its dimension count; e.g. 768 in the first batch and 1024 later is a 502.
    if (out.back().size() != out.front().size()) unusable_reply();
  }
}

}  // namespace

std::vector<std::vector<float>> embed_texts(const std::string& server_url, const std::string& model,
                                            const std::vector<std::string>& texts) {
  std::vector<std::vector<float>> vectors;
  vectors.reserve(texts.size());
  // For 40 texts the slices are [0,16), [16,32) and [32,40), the last cut short by the min; no
  // texts means no request and an empty result.
  for (size_t at = 0; at < texts.size(); at += kEmbedBatchSize) {
    const auto last =
        texts.begin() + static_cast<ptrdiff_t>(std::min(texts.size(), at + kEmbedBatchSize));
    embed_batch(server_url, model, {texts.begin() + static_cast<ptrdiff_t>(at), last}, vectors);
  }
  return vectors;
}

}  // namespace kestrova::sidecar
