#pragma once
// The HTTP server of our listeners. The library keeps a request's head (its
// request line and header lines) whole before it judges any of it, however
// long a line and however many lines, so one caller could fill the memory;
// this server counts the head's bytes as they arrive instead.
#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "utils/open_connections.h"

namespace kestrova {

// Far past any real request head: a browser's cookies and headers take a few KiB.
inline constexpr size_t kMaxRequestHeadBytes = 64 * 1024;
// A head comes in one or two packets; a caller that takes longer is holding a worker.
inline constexpr std::chrono::milliseconds kDefaultHeadTimeout = std::chrono::seconds(30);

// The least a request's body must bring in each window while it is read. A
// caller that sends a trickle, never silent long enough for the read
// time-out, would otherwise hold its worker for as long as it likes.
struct BodyPace {
  size_t min_bytes = 0;
  std::chrono::milliseconds window{0};  // zero: no pace is asked
};

// Connections that may wait to be accepted: the library's 5 overflow when a
// page opens many at once, and the kernel then drops the callers' requests to
// connect. The kernel bounds it by its own setting.
inline constexpr int kListenBacklog = SOMAXCONN;

// httplib::Server with the same time-outs and keep-alive rules, except that a
// request whose head passes kMaxRequestHeadBytes is answered
// "431 Request Header Fields Too Large" and its connection closed without
// reading the rest of it, and a head that is not whole within the head
// time-out, from its first byte, ends its connection. With a body pace, a
// body that brings less than its least in a window, counted from the end of
// its head, is answered "408 Request Timeout" and its connection closed. A
// request answered before its whole body was read (or with a body of no
// declared length) ends its connection: the rest is never read as requests.
// A new connection has the read time-out to begin its first request; the
// keep-alive time-out bounds the wait for each one after.
class HeadBoundedServer : public httplib::Server {
 public:
  // As the library's, with a listen queue of kListenBacklog. They hide the
  // library's own: call them on this type.
  bool bind_to_port(const std::string& host, int port, int socket_flags = 0);
  int bind_to_any_port(const std::string& host, int socket_flags = 0);

  HeadBoundedServer& set_head_timeout(std::chrono::milliseconds timeout);
  HeadBoundedServer& set_body_pace(const BodyPace& pace);
  // Bounds the connections held by one caller address and by all callers
  // (see OpenConnections). None by default.
  HeadBoundedServer& set_connection_limits(const ConnectionLimits& limits);

  // Shuts down every open connection, so that workers blocked in a read or a
  // write return at once; connections accepted later are closed unanswered.
  // With stop(), for the end of the server's life.
  void close_connections();

 private:
  void widen_listen_queue();
  bool process_and_close_socket(socket_t sock) override;
  bool serve_connection(socket_t sock);

  std::chrono::milliseconds head_timeout_ = kDefaultHeadTimeout;
  BodyPace body_pace_{};
  OpenConnections connections_;
};

}  // namespace kestrova
