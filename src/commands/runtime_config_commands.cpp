/*
 * Reads and changes the shared runtime configuration, with each access made inside its Poisonable
 * lock.
 */
#include "commands/runtime_config_commands.h"

#include "utils/errors.h"
#include "utils/utf8.h"

namespace kestrova::commands {

OrderedJson get_runtime_config(Poisonable<services::RuntimeConfig>& config) {
  return config.with([](const services::RuntimeConfig& c) {
    return OrderedJson{{"sidecarPort", c.sidecar_port},
                       {"ollamaUrl", c.ollama_url},
                       {"bundledOllamaUrl", c.bundled_ollama_url}};
  });
}

void set_ollama_base_url(Poisonable<services::RuntimeConfig>& config, const std::string& url) {
  std::string_view normalised = trim_white_space(url);
  while (normalised.ends_with('/')) normalised.remove_suffix(1);
  if (!normalised.starts_with("http://") && !normalised.starts_with("https://"))
    throw CommandError("Ollama URL must start with http:// or https://");
  config.with([&](services::RuntimeConfig& c) { c.ollama_url = std::string(normalised); });
}

}  // namespace kestrova::commands
