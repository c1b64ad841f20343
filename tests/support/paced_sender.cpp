#include "support/paced_sender.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "support/service_fakes.h"

namespace kestrova::testing {
namespace {

// Sends up to `size` bytes of `text` from `at`; answers how many went.
std::size_t send_some(int sock, const std::string& text, std::size_t at, std::size_t size) {
  const std::size_t n = std::min(size, text.size() - at);
  if (n == 0) return 0;
  const ssize_t sent = ::send(sock, text.data() + at, n, MSG_NOSIGNAL);
  return sent > 0 ? static_cast<std::size_t>(sent) : 0;
}

}  // namespace

std::string send_paced(int port, const std::string& head, const std::string& body,
                       const Pace& pace) {
  const int sock = connect_to_loopback(port);
  if (sock < 0) return {};
  send_some(sock, head, 0, head.size());
  std::size_t sent = send_some(sock, body, 0, pace.first);
  std::string answer;
  // Each tick waits 100 ms for the server to speak; when it does not, the
  // next bytes go. The pace of the body is the point of the caller.
  for (int tick = 0; tick < 600; ++tick) {
    pollfd readable{sock, POLLIN, 0};
    if (::poll(&readable, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t got = ::recv(sock, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    sent += send_some(sock, body, sent, pace.per_tick);
  }
  ::close(sock);
  return answer;
}

}  // namespace kestrova::testing
