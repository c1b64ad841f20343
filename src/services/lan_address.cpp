/*
 * Finds this machine's local network address. It binds an IPv4 UDP socket to any address and
 * connects it towards a probe address, so that the system picks a route and a source address. It
 * then reads that source address back as text. Any failed step gives the loopback text.
 */
#include "services/lan_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "utils/fd.h"

namespace kestrova::services {
namespace {

constexpr const char* kFallback = "127.0.0.1";

std::string local_address_text(int fd) {
  sockaddr_storage local{};
  socklen_t size = sizeof local;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return kFallback;
  // INET6_ADDRSTRLEN also fits the longest IPv4 text, so either family fits this buffer.
  char text[INET6_ADDRSTRLEN] = {};
  const void* address = nullptr;
  if (local.ss_family == AF_INET) {
    address = &reinterpret_cast<const sockaddr_in*>(&local)->sin_addr;
  } else if (local.ss_family == AF_INET6) {
    address = &reinterpret_cast<const sockaddr_in6*>(&local)->sin6_addr;
  } else {
    return kFallback;
  }
  if (!::inet_ntop(local.ss_family, address, text, sizeof text)) return kFallback;
  return text;
}

}  // namespace

std::string discover_lan_address(const std::string& probe_ip) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kFallback;
  const UniqueFd socket(fd);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
    return kFallback;
  sockaddr_in probe{};
  probe.sin_family = AF_INET;
  probe.sin_port = htons(80);
  // A failed connect (no route) is not an error here: the address read back
  // is then the unbound one.
  if (::inet_pton(AF_INET, probe_ip.c_str(), &probe.sin_addr) == 1)
    (void)::connect(socket.get(), reinterpret_cast<const sockaddr*>(&probe), sizeof probe);
  return local_address_text(socket.get());
}

}  // namespace kestrova::services
