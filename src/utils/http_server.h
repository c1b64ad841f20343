#pragma once
// The HTTP server of our listeners. The library keeps a request's head (its
// request line and header lines) whole before it judges any of it, however
// long a line and however many lines, so one caller could fill the memory;
// this server counts the head's bytes as they arrive instead.
#include <httplib.h>

#include <cstddef>

namespace kestrova {

// Far past any real request head: a browser's cookies and headers take a few KiB.
inline constexpr size_t kMaxRequestHeadBytes = 64 * 1024;

// httplib::Server with the same time-outs and keep-alive rules, except that a
// request whose head passes kMaxRequestHeadBytes is answered
// "431 Request Header Fields Too Large" and its connection closed without
// reading the rest of it.
class HeadBoundedServer : public httplib::Server {
 private:
  bool process_and_close_socket(socket_t sock) override;
};

}  // namespace kestrova
