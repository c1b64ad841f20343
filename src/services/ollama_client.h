#pragma once
// Requests to the language-model server (Ollama) that answer in one piece:
// the installed models and one-shot completions. Every failure is one
// user-facing text (CommandError); nothing is retried.
#include <chrono>
#include <string>
#include <vector>

#include "utils/json_columns.h"

namespace kestrova::services {

struct OllamaMessage {
  std::string role;  // passed through untouched: "system", "user", "assistant"
  std::string content;
};

inline constexpr std::chrono::seconds kModelListTimeout{5};
inline constexpr std::chrono::seconds kDefaultCompletionTimeout{120};

// The body of POST "/api/chat": messages, model, no thinking, `stream`; a
// whole answer is asked for as JSON. Members sort by key when written.
Json chat_request_body(const std::string& model, const std::vector<OllamaMessage>& messages,
                       bool stream);

// The `name` of every element of the reply's `models` list that has a text
// one, in the server's order; a reply without such a list gives none. Fails
// with the HTTP client's text, with "HTTP {status}" for a status outside 200
// to 299 (and ": {the server's error text}" when its body has one), with
// "error decoding response body: {e}", or with model_reply_too_large_text()
// once the answer passes kMaxModelReplyBytes (the rest is not read).
std::vector<std::string> fetch_model_names(const std::string& base_url,
                                           std::chrono::milliseconds timeout = kModelListTimeout);

// The answer's `message.content`, think blocks removed. Fails like
// fetch_model_names, with "Ollama HTTP {status}" for the status, and with "No
// content in Ollama response" when the reply has no text content.
std::string complete_chat(const std::string& base_url, const std::string& model,
                          const std::vector<OllamaMessage>& messages,
                          std::chrono::milliseconds timeout);

}  // namespace kestrova::services
