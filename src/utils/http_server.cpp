#include "utils/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova {
namespace {

// A whole answer that closes its connection, for a caller refused mid-request.
std::string closing_answer(std::string_view status_line, const std::string& text) {
  return "HTTP/1.1 " + std::string(status_line) +
         "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
         std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
}

const std::string& head_too_large() {
  static const std::string answer = closing_answer(
      "431 Request Header Fields Too Large",
      "Request headers are too large: at most " + std::to_string(kMaxRequestHeadBytes) + " bytes");
  return answer;
}

const std::string& body_too_slow() {
  static const std::string answer =
      closing_answer("408 Request Timeout",
                     "The request is arriving too slowly. Try again on a better connection.");
  return answer;
}
// How long, and how much, a refused caller may go on sending before the
// connection closes, so that it reads the answer rather than a reset.
constexpr auto kDrainTime = std::chrono::seconds(1);
constexpr size_t kDrainBytes = 256 * 1024;

// True when `events` come on `fd` within the time-out.
bool wait_for(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd target{fd, events, 0};
  int rc = 0;
  do {
    rc = ::poll(&target, 1, static_cast<int>(timeout.count()));
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

bool wait_for(int fd, short events, time_t seconds, time_t microseconds) {
  return wait_for(fd, events, std::chrono::milliseconds(seconds * 1000 + microseconds / 1000));
}

void address_of(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

// The address at one end of `sock`, through getpeername or getsockname.
template <class Lookup>
void end_of(int sock, Lookup lookup, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (lookup(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    address_of(address, ip, port);
}

struct Timeouts {
  time_t read_seconds, read_microseconds, write_seconds, write_microseconds;
  std::chrono::milliseconds head;
  BodyPace body;
};

using SteadyTime = std::chrono::steady_clock::time_point;

// What is left until `until`, never less than nothing.
std::chrono::milliseconds time_left(SteadyTime until) {
  using namespace std::chrono;
  return std::max(ceil<milliseconds>(until - steady_clock::now()), milliseconds::zero());
}

// One connection, read through a buffer of its own, counting each request's
// head up to the blank line that ends it.
class HeadBoundedStream : public httplib::Stream {
 public:
  HeadBoundedStream(socket_t sock, const Timeouts& timeouts, OpenConnections::Admission& admission)
      : sock_(sock), timeouts_(timeouts), admission_(admission) {}

  // The next bytes begin a new request; its head must be whole by the head time-out.
  void start_request() {
    in_head_ = true;
    head_bytes_ = 0;
    body_bytes_ = 0;
    matched_ = 0;
    head_deadline_ = std::chrono::steady_clock::now() + timeouts_.head;
  }
  bool refused() const { return refused_; }
  // The head did not come in time: what follows on the connection is not to be trusted.
  bool head_late() const { return head_late_; }
  bool has_buffered() const { return begin_ < end_; }
  // The bytes of the current request's body handed out so far.
  uint64_t body_bytes() const { return body_bytes_; }

  bool is_readable() const override {
    return has_buffered() ||
           wait_for(sock_, POLLIN, timeouts_.read_seconds, timeouts_.read_microseconds);
  }
  bool is_writable() const override {
    return !refused_ &&
           wait_for(sock_, POLLOUT, timeouts_.write_seconds, timeouts_.write_microseconds);
  }

  ssize_t read(char* ptr, size_t size) override {
    if (refused_) return -1;
    if (!has_buffered()) {
      if (!(in_head_ ? head_readable() : body_readable())) return -1;
      // A body is read straight into the caller's buffer; a head goes through ours.
      if (!in_head_ && size >= buffer_.size()) return count_body(receive(ptr, size));
      const ssize_t got = receive(buffer_.data(), buffer_.size());
      if (got <= 0) return got;
      begin_ = 0;
      end_ = static_cast<size_t>(got);
    }
    const bool head = in_head_;
    size_t n = std::min(size, end_ - begin_);
    if (head) n = count_head(n);
    if (refused_) return -1;
    std::memcpy(ptr, buffer_.data() + begin_, n);
    begin_ += n;
    return head ? static_cast<ssize_t>(n) : count_body(static_cast<ssize_t>(n));
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t sent = 0;
    do {
      sent = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    end_of(sock_, ::getpeername, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    end_of(sock_, ::getsockname, ip, port);
  }
  socket_t socket() const override { return sock_; }

  // Reads and drops what a refused caller still sends, for a moment at most.
  void drain() {
    ::shutdown(sock_, SHUT_WR);
    const auto until = std::chrono::steady_clock::now() + kDrainTime;
    for (size_t drained = 0; drained < kDrainBytes && std::chrono::steady_clock::now() < until &&
                             wait_for(sock_, POLLIN, 0, 100'000);) {
      const ssize_t got = receive(buffer_.data(), buffer_.size());
      if (got <= 0) return;
      drained += static_cast<size_t>(got);
    }
  }

 private:
  ssize_t receive(char* into, size_t size) {
    ssize_t got = 0;
    do {
      got = ::recv(sock_, into, size, 0);
    } while (got < 0 && errno == EINTR);
    return got;
  }

  std::chrono::milliseconds read_timeout() const {
    return std::chrono::milliseconds(timeouts_.read_seconds * 1000 +
                                     timeouts_.read_microseconds / 1000);
  }

  // Within both the read time-out and what is left of the head's time.
  bool head_readable() {
    using namespace std::chrono;
    const auto left = ceil<milliseconds>(head_deadline_ - steady_clock::now());
    const milliseconds read = read_timeout();
    if (left > milliseconds::zero() && wait_for(sock_, POLLIN, std::min(left, read))) return true;
    head_late_ = left <= read;
    return false;
  }

  // Readable within the read time-out, while the body keeps its pace.
  bool body_readable() {
    if (timeouts_.body.window.count() == 0) return is_readable();
    const SteadyTime silent_until = std::chrono::steady_clock::now() + read_timeout();
    while (keeps_pace()) {
      if (wait_for(sock_, POLLIN, time_left(std::min(window_end_, silent_until)))) return true;
      if (std::chrono::steady_clock::now() >= silent_until) return false;
    }
    refuse(body_too_slow());
    return false;
  }

  // False once a window has closed short of the body's least; a window that
  // brought it is followed by the next.
  bool keeps_pace() {
    const auto now = std::chrono::steady_clock::now();
    if (now < window_end_) return true;
    if (window_bytes_ < timeouts_.body.min_bytes) return false;
    start_window(now);
    return true;
  }

  void start_window(SteadyTime now) {
    window_end_ = now + timeouts_.body.window;
    window_bytes_ = 0;
  }

  ssize_t count_body(ssize_t got) {
    if (got > 0) {
      window_bytes_ += static_cast<size_t>(got);
      body_bytes_ += static_cast<uint64_t>(got);
    }
    return got;
  }

  // How many of the next `n` buffered bytes to hand out: up to the end of the
  // head at most, so that the count starts afresh with the body. Refuses the
  // request once its head passes the bound.
  size_t count_head(size_t n) {
    static constexpr std::string_view kHeadEnd = "\r\n\r\n";
    size_t taken = 0;
    while (taken < n && in_head_) {
      const char c = buffer_[begin_ + taken++];
      matched_ = c == kHeadEnd[matched_] ? matched_ + 1 : (c == '\r' ? 1 : 0);
      if (matched_ == kHeadEnd.size()) end_head();
    }
    head_bytes_ += taken;
    if (in_head_ && head_bytes_ > kMaxRequestHeadBytes) refuse(head_too_large());
    return taken;
  }

  void end_head() {
    in_head_ = false;
    admission_.set_waiting(false);  // busy with its request: it no longer gives way
    start_window(std::chrono::steady_clock::now());
  }

  void refuse(const std::string& answer) {
    // Sent whole or not at all: the caller is past caring when its buffer is full.
    ::send(sock_, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    refused_ = true;
  }

  socket_t sock_;
  Timeouts timeouts_;
  OpenConnections::Admission& admission_;
  SteadyTime head_deadline_;
  SteadyTime window_end_;
  size_t window_bytes_ = 0;  // of the body, in its current window
  std::array<char, 4096> buffer_{};
  size_t begin_ = 0;
  size_t end_ = 0;
  bool in_head_ = true;
  size_t head_bytes_ = 0;
  uint64_t body_bytes_ = 0;
  size_t matched_ = 0;  // of "\r\n\r\n", so far
  bool refused_ = false;
  bool head_late_ = false;
};

// The length of a request's body as its head declares it; none for a chunked
// body, whose end only its last chunk tells.
std::optional<uint64_t> declared_body_length(const httplib::Request& req) {
  if (req.has_header("Transfer-Encoding")) return std::nullopt;
  return req.get_header_value<uint64_t>("Content-Length");
}

}  // namespace

bool HeadBoundedServer::bind_to_port(const std::string& host, int port, int socket_flags) {
  if (!httplib::Server::bind_to_port(host, port, socket_flags)) return false;
  widen_listen_queue();
  return true;
}

int HeadBoundedServer::bind_to_any_port(const std::string& host, int socket_flags) {
  const int port = httplib::Server::bind_to_any_port(host, socket_flags);
  if (port >= 0) widen_listen_queue();
  return port;
}

// A socket that listens already takes its new queue length from a second
// listen. Should that fail, the library's queue stays, and still serves.
void HeadBoundedServer::widen_listen_queue() { ::listen(svr_sock_, kListenBacklog); }

HeadBoundedServer& HeadBoundedServer::set_head_timeout(std::chrono::milliseconds timeout) {
  head_timeout_ = timeout;
  return *this;
}

HeadBoundedServer& HeadBoundedServer::set_body_pace(const BodyPace& pace) {
  body_pace_ = pace;
  return *this;
}

HeadBoundedServer& HeadBoundedServer::set_connection_limits(const ConnectionLimits& limits) {
  connections_.set_limits(limits);
  return *this;
}

void HeadBoundedServer::close_connections() { connections_.close_all(); }

bool HeadBoundedServer::process_and_close_socket(socket_t sock) {
  const bool answered = serve_connection(sock);
  // Closed only once the connection has left the table: until then a cut may
  // still shut it down, and its number must not belong to another.
  ::close(sock);
  return answered;
}

bool HeadBoundedServer::serve_connection(socket_t sock) {
  std::string address;
  int port = 0;
  end_of(sock, ::getpeername, address, port);
  OpenConnections::Admission admission(connections_, sock, address);
  if (!admission.admitted()) return false;
  HeadBoundedStream stream(sock,
                           {read_timeout_sec_, read_timeout_usec_, write_timeout_sec_,
                            write_timeout_usec_, head_timeout_, body_pace_},
                           admission);
  bool answered = false;
  bool body_left = false;
  for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
    admission.set_waiting(true);
    // The keep-alive time-out is the wait between requests. A caller that has
    // just connected sends its first when it is scheduled, which on a busy
    // machine can be later: it has the read time-out.
    const bool first = left == keep_alive_max_count_;
    const bool arriving = stream.has_buffered() ||
                          (first ? wait_for(sock, POLLIN, read_timeout_sec_, read_timeout_usec_)
                                 : wait_for(sock, POLLIN, keep_alive_timeout_sec_, 0));
    if (!arriving) break;
    stream.start_request();
    bool closed = false;
    // Unknown until the head is read: a head that cannot be read has no known end either.
    std::optional<uint64_t> body_length;
    answered = process_request(stream, left == 1, closed, [&](httplib::Request& req) {
      body_length = declared_body_length(req);
    });
    // A handler that answered before it read the whole body leaves the rest
    // on the connection, and that rest is no request, whatever it reads like.
    body_left = answered && (!body_length || stream.body_bytes() < *body_length);
    if (!answered || closed || stream.head_late() || body_left) break;
  }
  if (stream.refused() || body_left) stream.drain();
  ::shutdown(sock, SHUT_RDWR);
  return answered;
}

}  // namespace kestrova
