#pragma once
// A socket listening on 127.0.0.1, for tests that take a port from the code
// under test or stand in for a server that accepts and says nothing.
#include <cstdint>

namespace kestrova::testing {

class LoopbackListener {
 public:
  // Listens on `port` (0: any free one); ok() tells whether it could.
  explicit LoopbackListener(uint16_t port = 0);
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener();  // closes the socket

  bool ok() const { return ok_; }
  uint16_t port() const { return port_; }
  int fd() const { return fd_; }

 private:
  int fd_;
  bool ok_ = false;
  uint16_t port_ = 0;
};

}  // namespace kestrova::testing
