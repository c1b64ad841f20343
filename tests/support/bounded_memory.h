#pragma once
// Runs work in a child process whose address space may grow only so much,
// for tests of readers that must not let a small hostile file claim memory.
#include <cstddef>
#include <functional>

namespace kestrova::testing {

// Runs `work` in a forked child that may map at most `extra_bytes` more than
// this process has mapped; answers whether `work` returned true there. False
// when it returned false, threw (std::bad_alloc past the bound) or died.
bool runs_within_memory(size_t extra_bytes, const std::function<bool()>& work);

}  // namespace kestrova::testing
