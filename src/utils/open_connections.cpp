/*
 * Tracks admitted sockets in one list, oldest first, under a single mutex. An `Admission` inserts
 * its entry on construction and erases it on destruction. On admission, `make_room` is checked
 * against the per-address limit first, then the total. `close_all` shuts down every socket and
 * refuses later admissions.
 */
#include "utils/open_connections.h"

#include <sys/socket.h>

#include <algorithm>

namespace kestrova {

void OpenConnections::set_limits(const ConnectionLimits& limits) {
  std::lock_guard lock(mutex_);
  limits_ = limits;
}

void OpenConnections::close_all() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (Connection& c : connections_) {
    ::shutdown(c.sock, SHUT_RDWR);
    // Cut entries stay listed until their Admission ends; `make_room` skips them when counting.
    c.cut = true;
  }
}

template <class Within>
bool OpenConnections::make_room(size_t limit, Within within) {
  size_t held = 0;
  Connection* oldest_waiting = nullptr;
  for (Connection& c : connections_) {
    if (c.cut || !within(c)) continue;
    ++held;
    if (c.waiting && !oldest_waiting) oldest_waiting = &c;
  }
  // With a total limit of 2 and two held, held is not below 2, so the oldest waiting one is cut;
  // the list briefly holds three entries.
  if (held < limit) return true;
  if (!oldest_waiting) return false;
  // Its worker sees the end of the stream and leaves; the socket stays open
  // until then, so its number cannot pass to another connection meanwhile.
  ::shutdown(oldest_waiting->sock, SHUT_RDWR);
  oldest_waiting->cut = true;
  return true;
}

OpenConnections::Admission::Admission(OpenConnections& table, int sock, std::string address)
    : table_(table) {
  std::lock_guard lock(table_.mutex_);
  if (table_.closed_) return;
  const bool room = table_.make_room(table_.limits_.per_address, [&](const Connection& c) {
    return c.address == address;
  }) && table_.make_room(table_.limits_.total, [](const Connection&) { return true; });
  if (!room) return;
  at_ = table_.connections_.insert(table_.connections_.end(),
                                   Connection{.sock = sock, .address = std::move(address)});
  admitted_ = true;
}

OpenConnections::Admission::~Admission() {
  if (!admitted_) return;
  std::lock_guard lock(table_.mutex_);
  // The erase runs under the lock, and `at_` stays valid because list iterators survive other
  // inserts and erases.
  table_.connections_.erase(at_);
}

void OpenConnections::Admission::set_waiting(bool waiting) {
  if (!admitted_) return;
  std::lock_guard lock(table_.mutex_);
  at_->waiting = waiting;
}

}  // namespace kestrova
