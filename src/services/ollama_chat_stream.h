#pragma once
// A chat answer streamed from the language-model server as newline-delimited
// JSON and handed on piece by piece as events to the page:
//   "ollama-token" {content}  a non-empty text in a line's `message.content`
//   "ollama-done"  {}         a line with `done` true, the end of the body, or a stop
//   "ollama-error" {message}  the request failed, the status is not 2xx, the body broke
//                             off, a line grew past kMaxChatLineBytes, or a line carried
//                             the server's `error` (the tokens sent before it stay:
//                             they are the answer so far)
// Exactly one "ollama-done" or "ollama-error" ends a stream; nothing follows it.
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "services/model_reply_limit.h"
#include "services/ollama_client.h"
#include "utils/json_columns.h"

namespace kestrova::services {

using ChatEventSink = std::function<void(const std::string& name, const OrderedJson& payload)>;

// The longest line of the stream that is read; a longer one ends the chat
// with model_line_too_long_text().
inline constexpr size_t kMaxChatLineBytes = kMaxModelLineBytes;

// Streams the answer to `messages` until it ends, with no time-out. Once
// `stop` reads true the stream ends with "ollama-done" within a fraction of a
// second, also while the server sends nothing; the complete lines of a piece
// already received are handled first. Throws CommandError with the text of
// "ollama-error" when it fails. A failure to send an event is ignored.
void stream_chat(const std::string& base_url, const std::string& model,
                 const std::vector<OllamaMessage>& messages, const std::atomic<bool>& stop,
                 const ChatEventSink& emit);

}  // namespace kestrova::services
