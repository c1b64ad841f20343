#pragma once
// The language-model server as the page uses it: the installed models (also
// its health check), one-shot completions and streamed chats. Each request
// reads the base URL once, when it starts; all fail with the poisoned-lock
// text when the configuration's lock is poisoned.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/args.h"
#include "services/ollama_chat_stream.h"
#include "services/ollama_client.h"
#include "services/runtime_config.h"
#include "utils/poisonable.h"

namespace kestrova::commands {

// A `messages` element: an object with text members `role` and `content`.
template <>
struct Decode<services::OllamaMessage> {
  static services::OllamaMessage from(const Json& v);
};

// `get_ollama_models` and `check_ollama`: the installed model names.
std::vector<std::string> get_ollama_models(Poisonable<services::RuntimeConfig>& config);

// `ollama_complete`: the whole answer, waiting up to `timeout_secs` (120 when absent).
std::string ollama_complete(Poisonable<services::RuntimeConfig>& config, const std::string& model,
                            const std::vector<services::OllamaMessage>& messages,
                            std::optional<uint64_t> timeout_secs);

// `ollama_chat`: clears `abort`, then streams the answer as events until it
// ends or `abort` is set. A poisoned lock fails before any event.
void ollama_chat(Poisonable<services::RuntimeConfig>& config, std::atomic<bool>& abort,
                 const services::ChatEventSink& emit, const std::string& model,
                 const std::vector<services::OllamaMessage>& messages);

}  // namespace kestrova::commands
