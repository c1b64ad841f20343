#pragma once
// A loopback listener that never accepts, with its queue already full: the
// system leaves every further connection attempt to it unanswered, as a
// server that is up but stuck would.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "utils/fd.h"

namespace kestrova::testing {

class UnansweredPort {
 public:
  // Throws std::runtime_error when no loopback listener can be made.
  UnansweredPort();

  uint16_t port() const { return port_; }

  // Connection attempts to the port still waiting for an answer, ours
  // included ("SYN_SENT" in /proc/net/tcp).
  size_t waiting_attempts() const;

 private:
  UniqueFd listener_;
  std::vector<UniqueFd> fillers_;  // what fills the queue
  uint16_t port_ = 0;
};

}  // namespace kestrova::testing
