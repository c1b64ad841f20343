#pragma once
// The text of the error a call throws, for tests that check refusals. Only
// an `E` is caught: any other exception escapes and fails the test.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "utils/errors.h"

namespace kestrova::testing {

// The text of the `E` that `run` throws; none when it returns.
template <class E, class F>
std::optional<std::string> thrown_text(F&& run) {
  try {
    run();
  } catch (const E& e) {
    return e.what();
  }
  return std::nullopt;
}

// The text of the `E` that `run` throws, or "" when it returns.
template <class E = Error, class F>
std::string error_of(F&& run) {
  return thrown_text<E>(run).value_or("");
}

// The text of the `E` that `run` throws; fails the test when it returns.
template <class E = Error, class F>
std::string failure_of(F&& run) {
  const auto text = thrown_text<E>(run);
  if (!text) ADD_FAILURE() << "the call succeeded";
  return text.value_or("");
}

}  // namespace kestrova::testing
