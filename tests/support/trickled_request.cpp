/*
 * Holds one connection to a loopback server open with a slow request body. The constructor sends
 * the head at once and starts a thread that sends the body's leading spaces and newlines one byte
 * every 200 ms. release() stops that thread, sends the rest of the body and reads the reply until
 * the server closes. Both threads share `sent_` and `released_`, so the body's remaining bytes
 * start exactly where the trickle stopped.
 */
#include "support/trickled_request.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "support/service_fakes.h"

namespace kestrova::testing {
namespace {

// Loops because send may take only part of the buffer; a zero or negative result ends it with
// false.
bool send_all(int sock, const char* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error result rather than a SIGPIPE that would end
    // the test process.
    const ssize_t sent = ::send(sock, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace

TrickledRequest::TrickledRequest(uint16_t port, const std::string& head_lines,
                                 const std::string& body)
    : sock_(connect_to_loopback(port)), body_(body) {
  if (sock_ < 0) throw std::runtime_error("cannot connect to port " + std::to_string(port));
  // Content-Length is the full body size, so the server keeps reading until release sends the last
  // byte.
  const std::string head = head_lines + "Content-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n";
  send_all(sock_, head.data(), head.size());
  // Only the leading blanks are trickled: for body "  {}" `blanks` is 2.
  trickler_ = std::thread([this, blanks = body.find_first_not_of(" \n")] { trickle(blanks); });
}

TrickledRequest::~TrickledRequest() {
  released_ = true;
  // Joined before the socket closes so the trickle thread never writes to a closed descriptor.
  if (trickler_.joinable()) trickler_.join();
  ::close(sock_);
}

// The blanks alone, so the server has nothing to answer before the release.
void TrickledRequest::trickle(size_t blanks) {
  while (!released_ && sent_ < blanks) {
    if (!send_all(sock_, body_.data() + sent_, 1)) return;
    ++sent_;
    // The 200 ms pause is cut into 10 ms slices so a release is noticed within about 10 ms.
    for (int slice = 0; slice < 20 && !released_; ++slice)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string TrickledRequest::release() {
  released_ = true;
  // Joining before reading `sent_` ensures no trickled byte is sent twice or skipped.
  trickler_.join();
  send_all(sock_, body_.data() + sent_, body_.size() - sent_);
  std::string answer;
  char buffer[4096];
  for (ssize_t got; (got = ::recv(sock_, buffer, sizeof buffer, 0)) > 0;)
    answer.append(buffer, static_cast<size_t>(got));
  return answer;
}

}  // namespace kestrova::testing
