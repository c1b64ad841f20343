/*
 * Connects the page's model-server commands to the services layer. Each call first copies the base
 * URL out of the runtime configuration under its lock, then makes the request with that copy, so
 * the lock is not held while the request runs.
 */
#include "commands/ai_commands.h"

#include <algorithm>

namespace kestrova::commands {

namespace {

// libcurl counts a time-out in milliseconds of an int; anything longer is the same as forever.
constexpr uint64_t kLongestTimeoutSecs = 2'000'000;

std::string ollama_base_url(Poisonable<services::RuntimeConfig>& config) {
  return config.with([](const services::RuntimeConfig& c) { return c.ollama_url; });
}

}  // namespace

services::OllamaMessage Decode<services::OllamaMessage>::from(const Json& v) {
  // A non-object fails with a type error naming the struct; role is read before content, so when
  // both are missing it is role that is reported.
  if (!v.is_object()) wrong_type(v, "struct OllamaMessage");
  const FieldReader fields(v);
  auto role = fields.required<std::string>("role");
  auto content = fields.required<std::string>("content");
  return {std::move(role), std::move(content)};
}

std::vector<std::string> get_ollama_models(Poisonable<services::RuntimeConfig>& config) {
  return services::fetch_model_names(ollama_base_url(config));
}

std::string ollama_complete(Poisonable<services::RuntimeConfig>& config, const std::string& model,
                            const std::vector<services::OllamaMessage>& messages,
                            std::optional<uint64_t> timeout_secs) {
  // A given time-out is capped, so 5'000'000 seconds becomes 2'000'000; zero passes through
  // unchanged, and only an absent value takes the default.
  const std::chrono::seconds timeout =
      timeout_secs ? std::chrono::seconds(std::min(*timeout_secs, kLongestTimeoutSecs))
                   : services::kDefaultCompletionTimeout;
  return services::complete_chat(ollama_base_url(config), model, messages, timeout);
}

void ollama_chat(Poisonable<services::RuntimeConfig>& config, std::atomic<bool>& abort,
                 const services::ChatEventSink& emit, const std::string& model,
                 const std::vector<services::OllamaMessage>& messages) {
  // Clearing the flag first drops an abort left over from an earlier chat; a stop set before this
  // call is dropped with it.
  abort.store(false, std::memory_order_relaxed);
  services::stream_chat(ollama_base_url(config), model, messages, abort, emit);
}

}  // namespace kestrova::commands
