/*
 * Checks the two runtime configuration commands over a Poisonable RuntimeConfig that holds a port,
 * two Ollama URLs and a token. The tests check the exact JSON text of the report, including key
 * order and the absence of the token. They also check how set_ollama_base_url trims and refuses
 * URLs while leaving the other fields alone, and that once the lock is poisoned both commands
 * throw PoisonedLock.
 */
#include "commands/runtime_config_commands.h"

#include <gtest/gtest.h>

namespace kestrova::commands {
namespace {

using services::RuntimeConfig;

class RuntimeConfigCommands : public ::testing::Test {
 protected:
  Poisonable<RuntimeConfig> config{
      RuntimeConfig{8766, "http://127.0.0.1:11435", "http://127.0.0.1:11435", "secret-token"}};
};

TEST_F(RuntimeConfigCommands, ReportsThePortsAndUrlsInDeclaredOrderAndNeverTheToken) {
  // Comparing the dumped text checks the key order and that "secret-token" appears nowhere.
  EXPECT_EQ(get_runtime_config(config).dump(),
            R"({"sidecarPort":8766,"ollamaUrl":"http://127.0.0.1:11435",)"
            R"("bundledOllamaUrl":"http://127.0.0.1:11435"})");
}

TEST_F(RuntimeConfigCommands, SetOllamaBaseUrlNormalisesOrRefuses) {
  struct Case {
    std::string_view name;
    std::string url;
    std::optional<std::string> stored;  // none: refused
  };
  const Case cases[] = {
      {"blanks and a trailing slash", "  http://lan-box:11434/ \n", "http://lan-box:11434"},
      {"every trailing slash", "https://models.example/api///", "https://models.example/api"},
      {"unreachable is fine", "http://192.0.2.1:1", "http://192.0.2.1:1"},
      {"scheme in capitals", "HTTP://lan-box:11434", std::nullopt},
      {"empty", "", std::nullopt},
      {"bare scheme", "http://", std::nullopt},
      {"no scheme", "lan-box:11434", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset on every pass, so a refused case can show that nothing was stored.
    config.with([](RuntimeConfig& rc) { rc.ollama_url = "http://before"; });
    if (c.stored) {
      set_ollama_base_url(config, c.url);
    } else {
      try {
        set_ollama_base_url(config, c.url);
        ADD_FAILURE() << "accepted";
      } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "Ollama URL must start with http:// or https://");
      }
    }
    const auto after = get_runtime_config(config);
    EXPECT_EQ(after["ollamaUrl"], c.stored.value_or("http://before"));
    // Whatever the URL case, the bundled URL and the port stay as built.
    EXPECT_EQ(after["bundledOllamaUrl"], "http://127.0.0.1:11435");
    EXPECT_EQ(after["sidecarPort"], 8766);
  }
}

TEST_F(RuntimeConfigCommands, APoisonedLockFailsBothCommands) {
  // Throwing out of the callback poisons the lock.
  EXPECT_THROW(config.with([](RuntimeConfig&) -> int { throw std::logic_error("fault"); }),
               std::logic_error);
  EXPECT_THROW(get_runtime_config(config), PoisonedLock);
  EXPECT_THROW(set_ollama_base_url(config, "http://other"), PoisonedLock);
}

}  // namespace
}  // namespace kestrova::commands
