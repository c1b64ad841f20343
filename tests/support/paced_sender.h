#pragma once
// A caller on a weak link: it sends a request's head, then its body at a set
// pace, and hears what the server answers meanwhile.
#include <cstddef>
#include <string>

namespace kestrova::testing {

struct Pace {
  std::size_t first = 0;     // bytes of the body sent at once, after the head
  std::size_t per_tick = 0;  // then bytes sent every 100 ms, until the body is whole
};

// Sends `head` and `body` to loopback `port` at `pace`, for a minute at most,
// and answers what the server sent back by the time it closed the connection
// (or the minute ran out: then the answer is what came until then).
std::string send_paced(int port, const std::string& head, const std::string& body,
                       const Pace& pace);

}  // namespace kestrova::testing
