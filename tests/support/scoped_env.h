#pragma once
#include <optional>
#include <string>

namespace kestrova::testing {

// Sets (or, with nullopt, removes) one environment variable for its lifetime
// and then puts back what was there before.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace kestrova::testing
