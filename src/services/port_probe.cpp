/*
 * Checks local ports with plain loopback sockets. find_free_port binds and listens on each
 * candidate in turn and keeps the first that succeeds. probe_ollama_health connects within a
 * bounded time, sends one fixed HTTP/1.0 request, and reads only the first bytes of the answer for
 * a 200 status. Socket closes its descriptor when it goes out of scope.
 */
#include "services/port_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "utils/utf8.h"

namespace kestrova::services {

namespace {

// At most 100 ports are tried, counting up from the start port.
constexpr int kPortCandidates = 100;
constexpr int kListenBacklog = 128;
// Only the start of the status line is needed, so one read of up to 64 bytes suffices.
constexpr size_t kProbeReplyBytes = 64;
constexpr std::string_view kProbeRequest =
    "GET /api/tags HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

#ifdef MSG_NOSIGNAL
// Where available, a send to a closed peer fails with an error instead of raising SIGPIPE.
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

#ifdef SOCK_CLOEXEC
// Where available, the probe sockets are not inherited by child processes spawned meanwhile.
constexpr int kSocketType = SOCK_STREAM | SOCK_CLOEXEC;
#else
constexpr int kSocketType = SOCK_STREAM;
#endif

class Socket {
 public:
  Socket() : fd_(::socket(AF_INET, kSocketType, 0)) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

bool can_listen_on(uint16_t port) {
  Socket socket;
  if (!socket.valid()) return false;
  const int on = 1;
  // SO_REUSEADDR lets a port that is only lingering after a close count as free. The socket closes
  // on return, so the port is free only at that instant.
  setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const sockaddr_in address = loopback(port);
  return ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
         ::listen(socket.get(), kListenBacklog) == 0;
}

timeval to_timeval(std::chrono::milliseconds ms) {
  // For example, 1500 ms becomes 1 s and 500000 µs.
  return {static_cast<time_t>(ms.count() / 1000),
          static_cast<suseconds_t>(ms.count() % 1000 * 1000)};
}

bool connect_within(const Socket& socket, uint16_t port, std::chrono::milliseconds limit) {
  const int flags = fcntl(socket.get(), F_GETFL);
  // Non-blocking mode lets poll bound the connect by `limit`; the old flags come back only when
  // the connect succeeds.
  fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK);
  const sockaddr_in address = loopback(port);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) return false;
    pollfd p{socket.get(), POLLOUT, 0};
    // poll gives 0 on timeout and -1 on error; anything but 1 counts as failure.
    if (poll(&p, 1, static_cast<int>(limit.count())) != 1) return false;
    int error = 0;
    socklen_t length = sizeof error;
    // SO_ERROR holds the outcome of the connect that was in progress.
    if (getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
      return false;
  }
  fcntl(socket.get(), F_SETFL, flags);
  return true;
}

bool send_all(const Socket& socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(socket.get(), bytes.data(), bytes.size(), kSendFlags);
    // An interrupted send is retried, while a send of zero bytes counts as failure.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

uint16_t find_free_port(uint16_t start) {
  for (int offset = 0; offset < kPortCandidates; ++offset) {
    const int port = start + offset;
    // The search stops at 65535, so a start of 65500 tries only 36 ports. The start itself is
    // returned when none is free.
    if (port > 65535) break;
    if (can_listen_on(static_cast<uint16_t>(port))) return static_cast<uint16_t>(port);
  }
  return start;
}

bool probe_ollama_health(uint16_t port, const ProbeTimeouts& timeouts) {
  Socket socket;
  if (!socket.valid() || !connect_within(socket, port, timeouts.connect)) return false;
  const timeval read_limit = to_timeval(timeouts.read);
  const timeval send_limit = to_timeval(timeouts.send);
  setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &read_limit, sizeof read_limit);
  setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
  if (!send_all(socket, kProbeRequest)) return false;
  char reply[kProbeReplyBytes];
  ssize_t n;
  do {
    n = ::recv(socket.get(), reply, sizeof reply, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  const std::string text = utf8_lossy(std::string_view(reply, static_cast<size_t>(n)));
  // The check is loose: the reply must begin with "HTTP/", and "200" may appear anywhere in its
  // first 64 bytes.
  return text.starts_with("HTTP/") && text.find("200") != std::string::npos;
}

}  // namespace kestrova::services
