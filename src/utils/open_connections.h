#pragma once
// The connections a server holds, by caller address: what bounds how many one
// caller may keep, and what cuts them all when the server stops, so that a
// worker blocked in a read or a write returns at once.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <list>
#include <mutex>
#include <string>

namespace kestrova {

struct ConnectionLimits {
  size_t per_address = std::numeric_limits<size_t>::max();
  size_t total = std::numeric_limits<size_t>::max();
};

class OpenConnections {
  struct Connection {
    int sock;
    std::string address;
    bool waiting = true;  // for a request, or in the middle of its head
    bool cut = false;
  };

 public:
  void set_limits(const ConnectionLimits& limits);

  // Shuts down every open connection, and refuses every one from now on.
  void close_all();

  // One connection held while the object lives. When its address, or the
  // server, is at its limit, the oldest connection there that is waiting for
  // a request is cut to make room: an idle or slow caller gives way to a new
  // one. With none waiting, or once the table is closed, it is refused.
  class Admission {
   public:
    Admission(OpenConnections& table, int sock, std::string address);
    ~Admission();
    Admission(const Admission&) = delete;
    Admission& operator=(const Admission&) = delete;

    bool admitted() const { return admitted_; }
    // Between requests and while a head arrives, the connection may give way.
    void set_waiting(bool waiting);

   private:
    OpenConnections& table_;
    std::list<Connection>::iterator at_;
    bool admitted_ = false;
  };

 private:
  // Makes room for one more connection among those `within` selects; false
  // when every one of them is busy. The caller holds the lock.
  template <class Within>
  bool make_room(size_t limit, Within within);

  std::mutex mutex_;
  ConnectionLimits limits_;
  std::list<Connection> connections_;  // oldest first
  bool closed_ = false;
};

}  // namespace kestrova
