#pragma once
// The addresses of the local services as the page sees them, and the switch
// of the model server's base URL. Both fail with the poisoned-lock text when
// a holder of the configuration's lock failed inside.
#include <string>

#include "services/runtime_config.h"
#include "utils/json_columns.h"
#include "utils/poisonable.h"

namespace kestrova::commands {

// {sidecarPort, ollamaUrl, bundledOllamaUrl}, copied under the lock.
OrderedJson get_runtime_config(Poisonable<services::RuntimeConfig>& config);

// Replaces `ollamaUrl` with `url` trimmed of white space and of every trailing
// "/"; the server is not contacted. Fails with "Ollama URL must start with
// http:// or https://" and changes nothing when the scheme is neither.
void set_ollama_base_url(Poisonable<services::RuntimeConfig>& config, const std::string& url);

}  // namespace kestrova::commands
