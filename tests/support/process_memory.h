#pragma once
// What a running process holds in memory, as the system counts it.
#include <sys/types.h>

#include <cstddef>

namespace kestrova::testing {

// The resident memory of process `pid` now, in bytes; 0 when it cannot be read.
size_t resident_bytes(pid_t pid);

// The most memory process `pid` has held resident since it started, in
// bytes; 0 when it cannot be read.
size_t peak_resident_bytes(pid_t pid);

}  // namespace kestrova::testing
