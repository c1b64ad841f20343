/*
 * Makes a loopback port whose connection attempts hang unanswered. The constructor binds a
 * listener to a system-chosen port and never accepts on it. Three non-blocking connections then
 * fill its queue. waiting_attempts() counts attempts to the port still in SYN_SENT by reading the
 * kernel's TCP table.
 */
#include "support/unanswered_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

namespace kestrova::testing {

UnansweredPort::UnansweredPort() : listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Binding to port 0 lets the system choose; getsockname then reads back the chosen port into
  // `address`.
  if (::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_.get(), 0) != 0 ||
      ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("no loopback listener");
  port_ = ntohs(address.sin_port);
  // Non-blocking connects return at once; their results are ignored since they exist only to
  // occupy the queue.
  for (int i = 0; i < 3; ++i) {
    fillers_.emplace_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    (void)::connect(fillers_.back().get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
}

size_t UnansweredPort::waiting_attempts() const {
  char remote_port[8];
  // /proc/net/tcp writes ports as four uppercase hex digits after a colon: port 8080 becomes
  // ":1F90".
  std::snprintf(remote_port, sizeof remote_port, ":%04X", port_);
  std::istringstream table(read_file("/proc/net/tcp"));
  std::string header;
  // Skips the column titles so only socket rows are parsed.
  std::getline(table, header);
  size_t waiting = 0;
  for (std::string slot, local, remote, state, rest; table >> slot >> local >> remote >> state;) {
    std::getline(table, rest);
    // Only the remote address is matched, so any attempt from this machine to the port is counted.
    if (remote.ends_with(remote_port) && state == "02") ++waiting;
  }
  return waiting;
}

}  // namespace kestrova::testing
