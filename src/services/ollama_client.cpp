/*
 * Builds the chat request body and runs the one-piece requests to the model server. fetch_json
 * passes each request to exchange with a WholeJsonReader, which buffers a 2xx body up to the reply
 * limit or hands a refused body to FailureBody. Then fetch_json turns a transport error, a refused
 * status, an oversized body or undecodable JSON into a single CommandError. fetch_model_names and
 * complete_chat then pick their member out of the parsed reply.
 */
#include "services/ollama_client.h"

#include <optional>

#include "services/http_client.h"
#include "services/model_reply_limit.h"
#include "services/ollama_failure.h"
#include "services/reply_excerpt.h"
#include "services/strict_json.h"
#include "services/think_blocks.h"
#include "utils/errors.h"

namespace kestrova::services {

namespace {

// A whole reply: the body of a 2xx one, or what a refused one says of itself.
// Reading stops as soon as the body passes kMaxModelReplyBytes.
class WholeJsonReader : public ReplyReader {
 public:
  // The status never stops the exchange; a non-2xx status only sends later pieces to FailureBody.
  bool on_status(long status) override {
    if (!is_success(status)) failure.emplace(status);
    return true;
  }
  bool on_piece(std::string_view bytes) override {
    if (failure) return failure->take(bytes);
    // The sum is checked before appending, so the body never grows past the limit. The reader
    // throws from inside the piece callback instead of answering false.
    if (body.size() + bytes.size() > kMaxModelReplyBytes)
      throw CommandError(model_reply_too_large_text());
    body.append(bytes);
    return true;
  }
  bool keep_waiting() override { return !failure || failure->keep_waiting(); }

  std::optional<FailureBody> failure;
  std::string body;
};

// The whole 2xx reply as JSON; `status_prefix` words any other status.
OrderedJson fetch_json(const HttpRequest& request, const std::string& status_prefix) {
  WholeJsonReader reader;
  try {
    exchange(request, reader);
  } catch (const HttpError& e) {
    // Once a refused status was seen, a transport error is set aside, and the status and the
    // server's text are reported instead.
    if (!reader.failure) throw CommandError(e.what());
  }
  if (reader.failure) throw CommandError(reader.failure->failure_text(status_prefix));
  try {
    return parse_strict_json(reader.body);
  } catch (const ReplyDecodeError& e) {
    throw CommandError("error decoding response body: " + quoted_excerpt(e.what()));
  }
}

}  // namespace

Json chat_request_body(const std::string& model, const std::vector<OllamaMessage>& messages,
                       bool stream) {
  Json list = Json::array();
  for (const auto& m : messages) list.push_back({{"role", m.role}, {"content", m.content}});
  // "think" is set false both at the top level and among the options.
  Json body{{"messages", list},
            {"model", model},
            {"options", {{"think", false}}},
            {"stream", stream},
            {"think", false}};
  // Only a whole answer asks for JSON format; a streamed one leaves format unset.
  if (!stream) body["format"] = "json";
  return body;
}

std::vector<std::string> fetch_model_names(const std::string& base_url,
                                           std::chrono::milliseconds timeout) {
  HttpRequest request;
  request.url = base_url + "/api/tags";
  request.total_timeout = timeout;
  const OrderedJson reply = fetch_json(request, "HTTP ");
  std::vector<std::string> names;
  // A reply of the wrong shape gives an empty list, not a failure. Entries without a text name are
  // skipped one by one.
  if (!reply.is_object() || !reply.contains("models") || !reply["models"].is_array()) return names;
  for (const auto& model : reply["models"])
    if (model.is_object() && model.contains("name") && model["name"].is_string())
      names.push_back(model["name"].get<std::string>());
  return names;
}

std::string complete_chat(const std::string& base_url, const std::string& model,
                          const std::vector<OllamaMessage>& messages,
                          std::chrono::milliseconds timeout) {
  HttpRequest request;
  request.method = "POST";
  request.url = base_url + "/api/chat";
  request.json_body = chat_request_body(model, messages, /*stream=*/false).dump();
  request.total_timeout = timeout;
  const OrderedJson reply = fetch_json(request, "Ollama HTTP ");
  const bool has_text = reply.is_object() && reply.contains("message") &&
                        reply["message"].is_object() && reply["message"].contains("content") &&
                        reply["message"]["content"].is_string();
  if (!has_text) throw CommandError("No content in Ollama response");
  // Think blocks are removed only after the content is known to be text.
  return strip_think_blocks(reply["message"]["content"].get<std::string>());
}

}  // namespace kestrova::services
