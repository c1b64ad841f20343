#pragma once
// A caller that holds a server's worker: its request's body comes a byte at
// a time, never silent long enough for the server's read time-out, until the
// test releases it and the rest comes at once.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace kestrova::testing {

class TrickledRequest {
 public:
  // Connects to loopback `port` and sends `head_lines` (request line and
  // headers, each ending "\r\n", without Content-Length) and then `body`:
  // the blanks it starts with a byte every 200 ms, the rest on release.
  // Throws std::runtime_error when it cannot connect.
  TrickledRequest(uint16_t port, const std::string& head_lines, const std::string& body);
  ~TrickledRequest();
  TrickledRequest(const TrickledRequest&) = delete;
  TrickledRequest& operator=(const TrickledRequest&) = delete;

  // Sends the rest of the body and answers what the server sent back until
  // it closed the connection (30 s of silence at most).
  std::string release();

 private:
  void trickle(size_t blanks);

  int sock_ = -1;
  std::string body_;
  std::atomic<size_t> sent_{0};
  std::atomic<bool> released_{false};
  std::thread trickler_;
};

}  // namespace kestrova::testing
