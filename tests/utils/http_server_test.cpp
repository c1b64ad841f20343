#include "utils/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/paced_sender.h"
#include "support/service_fakes.h"
#include "utils/thread_per_task.h"

namespace kestrova {
namespace {

constexpr size_t kFloodBytes = size_t{64} << 20;

// Serves POST /echo, answering the body, GET /ping, and GET /hold, which
// answers once the server's `release` is set (60 s at most), on a port of
// its own. `configure` runs before it listens.
class EchoServer {
 public:
  explicit EchoServer(const std::function<void(HeadBoundedServer&)>& configure = {}) {
    server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.body, "text/plain");
    });
    server_.Get("/ping", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("pong", "text/plain");
    });
    server_.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
      held.set_value();
      release.get_future().wait_for(std::chrono::seconds(60));
      res.set_content("held", "text/plain");
    });
    if (configure) configure(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop before the loop runs would be lost.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~EchoServer() {
    release_once();
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  void release_once() {
    if (!released_) release.set_value();
    released_ = true;
  }

  std::promise<void> held;  // set when GET /hold arrives

 private:
  std::promise<void> release;
  bool released_ = false;
  HeadBoundedServer server_;
  int port_ = 0;
  std::thread thread_;
};

struct Flood {
  size_t sent = 0;
  std::string answer;
};

// Sends `head`, then `filler` again and again (kFloodBytes at most) for as
// long as the server takes it, picking up what it answers meanwhile.
Flood flood(int port, const std::string& head, const std::string& filler) {
  const int sock = testing::connect_to_loopback(port);
  Flood f;
  char buffer[4096];
  const auto pick_up = [&](int flags) {
    for (ssize_t got; (got = ::recv(sock, buffer, sizeof buffer, flags)) > 0;)
      f.answer.append(buffer, static_cast<size_t>(got));
  };
  std::string chunk = head;
  while (f.sent < kFloodBytes) {
    const ssize_t n = ::send(sock, chunk.data(), chunk.size(), MSG_NOSIGNAL);
    if (n <= 0) break;
    f.sent += static_cast<size_t>(n);
    chunk = filler;
    pick_up(MSG_DONTWAIT);
  }
  pick_up(0);
  ::close(sock);
  return f;
}

TEST(HeadBoundedServer, RefusesAHeadPastItsBoundWithoutReadingOn) {
  EchoServer server;
  const std::string request_line = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  struct Case {
    std::string_view name;
    std::string head;
    std::string filler;
  };
  const Case cases[] = {
      {"one endless header line", request_line + "X-Long: ", std::string(64 << 10, 'a')},
      {"endless headers", request_line, "X-Filler: 0123456789abcdef\r\n"},
      {"an endless request line", "GET /", std::string(64 << 10, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Flood f = flood(server.port(), c.head, c.filler);
    EXPECT_TRUE(f.answer.starts_with("HTTP/1.1 431 Request Header Fields Too Large\r\n"))
        << f.answer.substr(0, 200);
    EXPECT_TRUE(f.answer.ends_with("Request headers are too large: at most 65536 bytes"));
    EXPECT_LT(f.sent, kFloodBytes) << "the server read on";
  }
}

// The bound is per request head: a body of any size, and a second request
// on the same connection, start their count afresh.
TEST(HeadBoundedServer, AnswersHeadsWithinTheBoundAndBodiesPastIt) {
  EchoServer server;
  httplib::Client client("127.0.0.1", server.port());
  client.set_keep_alive(true);
  // 48 KiB of headers, each line under the library's own limit of 8 KiB.
  httplib::Headers headers;
  for (int i = 0; i < 8; ++i)
    headers.emplace("X-Part-" + std::to_string(i), std::string(6 << 10, 'h'));
  const std::string body(1 << 20, 'b');
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const auto res = client.Post("/echo", headers, body, "text/plain");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_TRUE(res->body == body) << "an answer of " << res->body.size() << " bytes";
  }
}

// Sends `request` on `sock` and reads until the answer's body (of
// Content-Length bytes) is whole or the connection ends; "" when nothing came.
std::string exchange(int sock, const std::string& request) {
  ::send(sock, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  for (;;) {
    const auto head_end = answer.find("\r\n\r\n");
    if (head_end != std::string::npos) {
      const auto at = answer.find("Content-Length: ");
      if (at != std::string::npos &&
          answer.size() >= head_end + 4 + std::stoul(answer.substr(at + 16)))
        return answer;
    }
    const ssize_t got = ::recv(sock, buffer, sizeof buffer, 0);
    if (got <= 0) return answer;
    answer.append(buffer, static_cast<size_t>(got));
  }
}

// True when the server has ended the connection: the read sees its end
// rather than waiting (30 s at most) for bytes that never come.
bool ended_by_server(int sock) {
  char byte;
  return ::recv(sock, &byte, 1, 0) == 0;
}

const std::string kPing = "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

bool ponged(const std::string& answer) {
  return answer.starts_with("HTTP/1.1 200 OK\r\n") && answer.ends_with("pong");
}

// Connects and pings until answered (30 s at most): the connection that
// was busy a moment ago may take a moment to wait for a request again.
bool pong_on_a_new_connection(int port) {
  return testing::eventually([&] {
    const int sock = testing::connect_to_loopback(port);
    const bool answered = ponged(exchange(sock, kPing));
    ::close(sock);
    return answered;
  });
}

// A caller that sends its head a line at a time, each within the read
// time-out, is ended once the head time-out has passed since its first byte.
// A caller on a busy machine may connect, then be scheduled again only after
// a kept-alive connection would have been let go.
TEST(HeadBoundedServer, AnswersAFirstRequestThatComesAfterTheKeepAliveTimeOut) {
  EchoServer server([](HeadBoundedServer& s) {
    s.set_keep_alive_timeout(1);
    s.set_read_timeout(30, 0);
  });
  const int sock = testing::connect_to_loopback(server.port());
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  const std::string request = "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ::send(sock, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buffer[4096];
  while (answer.find("pong") == std::string::npos) {
    pollfd readable{sock, POLLIN, 0};
    if (::poll(&readable, 1, 30'000) <= 0) break;
    const ssize_t got = ::recv(sock, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    answer.append(buffer, static_cast<size_t>(got));
  }
  ::close(sock);
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200")) << answer;
}

TEST(HeadBoundedServer, EndsAConnectionWhoseHeadTrickles) {
  EchoServer server([](HeadBoundedServer& s) {
    s.set_read_timeout(30, 0);
    s.set_head_timeout(std::chrono::milliseconds(500));
  });
  const int sock = testing::connect_to_loopback(server.port());
  const std::string request_line = "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  ::send(sock, request_line.data(), request_line.size(), MSG_NOSIGNAL);
  bool ended = false;
  std::string answer;
  // A line every 100 ms, for a minute at most, until the server answers or closes.
  for (int line = 0; line < 600 && !ended; ++line) {
    pollfd readable{sock, POLLIN, 0};
    if (::poll(&readable, 1, 100) > 0) {
      char buffer[4096];
      const ssize_t got = ::recv(sock, buffer, sizeof buffer, 0);
      if (got > 0) answer.append(buffer, static_cast<size_t>(got));
      ended = got <= 0 || ended_by_server(sock);
      continue;
    }
    const std::string header = "X-Line-" + std::to_string(line) + ": slow\r\n";
    ::send(sock, header.data(), header.size(), MSG_NOSIGNAL);
  }
  ::close(sock);
  EXPECT_TRUE(ended) << "the head is still being read";
  EXPECT_FALSE(answer.starts_with("HTTP/1.1 200")) << answer;
}

TEST(HeadBoundedServer, CutsABodyThatFallsShortOfItsPaceInAnyWindow) {
  EchoServer server([](HeadBoundedServer& s) {
    s.set_read_timeout(30, 0);
    s.set_body_pace({.min_bytes = 2000, .window = std::chrono::milliseconds(500)});
  });
  struct Case {
    std::string name;
    testing::Pace pace;
    std::string want_start;
  };
  // 20 KB each; a tick is 100 ms, a window 500 ms.
  const Case cases[] = {
      {"a trickle", {.first = 0, .per_tick = 100}, "HTTP/1.1 408 Request Timeout\r\n"},
      {"a fast start, then silence",
       {.first = 10000, .per_tick = 0},
       "HTTP/1.1 408 Request Timeout\r\n"},
      {"a steady pace above the least", {.first = 0, .per_tick = 2000}, "HTTP/1.1 200 OK\r\n"},
  };
  const std::string body(20000, 'x');
  const std::string head =
      "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\n"
      "Connection: close\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answer = testing::send_paced(server.port(), head, body, c.pace);
    EXPECT_TRUE(answer.starts_with(c.want_start)) << answer.substr(0, 200);
    if (c.want_start.starts_with("HTTP/1.1 200")) {
      EXPECT_TRUE(answer.ends_with("\r\n\r\n" + body)) << "the body came back cut";
    } else {
      EXPECT_TRUE(
          answer.ends_with("The request is arriving too slowly. Try again on a better "
                           "connection."))
          << answer;
    }
  }
  const int after = testing::connect_to_loopback(server.port());
  EXPECT_TRUE(ponged(exchange(after, kPing))) << "the cuts stopped the server";
  ::close(after);
}

// Past the limit of an address, a new caller takes the place of the oldest
// connection that waits for a request; the others stay.
TEST(HeadBoundedServer, ANewCallerTakesThePlaceOfTheOldestIdleConnection) {
  EchoServer server([](HeadBoundedServer& s) {
    s.new_task_queue = [] { return new ThreadPerTask(); };
    s.set_keep_alive_timeout(60);
    s.set_connection_limits({.per_address = 2});
  });
  // Each answered before the next connects: the order of arrival is sure.
  const int oldest = testing::connect_to_loopback(server.port());
  ASSERT_TRUE(ponged(exchange(oldest, kPing)));
  const int older = testing::connect_to_loopback(server.port());
  ASSERT_TRUE(ponged(exchange(older, kPing)));

  EXPECT_TRUE(pong_on_a_new_connection(server.port()));
  EXPECT_TRUE(ended_by_server(oldest));
  EXPECT_TRUE(ponged(exchange(older, kPing))) << "a connection other than the oldest was cut";
  for (const int sock : {oldest, older}) ::close(sock);
}

// A connection busy with its request never gives way: the newcomer is
// refused until it is done.
TEST(HeadBoundedServer, RefusesANewCallerWhileEveryConnectionOfItsAddressIsBusy) {
  EchoServer server([](HeadBoundedServer& s) {
    s.new_task_queue = [] { return new ThreadPerTask(); };
    s.set_connection_limits({.per_address = 1});
  });
  const int busy = testing::connect_to_loopback(server.port());
  auto held = std::async(std::launch::async, [&] {
    return exchange(busy, "GET /hold HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  });
  ASSERT_EQ(server.held.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);

  const int refused = testing::connect_to_loopback(server.port());
  EXPECT_EQ(exchange(refused, kPing), "");
  server.release_once();
  EXPECT_TRUE(held.get().ends_with("held"));
  ::close(busy);
  ::close(refused);
  EXPECT_TRUE(pong_on_a_new_connection(server.port()));
}

// Sends `bytes` on a new connection and reads all the server sends back
// until it ends the connection (30 s at most).
std::string everything_answered_to(int port, const std::string& bytes) {
  const int sock = testing::connect_to_loopback(port);
  ::send(sock, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  std::string answers;
  char buffer[4096];
  for (ssize_t got; (got = ::recv(sock, buffer, sizeof buffer, 0)) > 0;)
    answers.append(buffer, static_cast<size_t>(got));
  ::close(sock);
  return answers;
}

size_t answers_in(const std::string& text) {
  size_t n = 0;
  for (auto at = text.find("HTTP/1.1 "); at != std::string::npos;
       at = text.find("HTTP/1.1 ", at + 1))
    ++n;
  return n;
}

// What a handler leaves of a body stays on the connection; read as requests,
// a body could ask for anything in the caller's place. Each request here is
// followed on its connection by a ping.
TEST(HeadBoundedServer, AnAnswerGivenBeforeTheBodyIsReadEndsTheConnection) {
  EchoServer server([](HeadBoundedServer& s) {
    s.set_keep_alive_timeout(1);
    s.Post("/early", [](const httplib::Request&, httplib::Response& res,
                        const httplib::ContentReader&) { res.set_content("early", "text/plain"); });
  });
  std::string pings;
  for (int i = 0; i < 3; ++i) pings += kPing;
  const std::string chunked = "Transfer-Encoding: chunked\r\n\r\n";
  const std::string sized = "Content-Length: " + std::to_string(pings.size()) + "\r\n\r\n";
  struct Case {
    std::string_view name;
    std::string request;
    size_t want_answers;
  };
  const Case cases[] = {
      {"unread body of a declared length",
       "POST /early HTTP/1.1\r\nHost: 127.0.0.1\r\n" + sized + pings + kPing, 1},
      {"unread chunked body",
       "POST /early HTTP/1.1\r\nHost: 127.0.0.1\r\n" + chunked + "1000\r\n" + pings + kPing, 1},
      {"body read whole", "POST /echo HTTP/1.1\r\nHost: 127.0.0.1\r\n" + sized + pings + kPing, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answers = everything_answered_to(server.port(), c.request);
    EXPECT_EQ(answers_in(answers), c.want_answers) << answers;
    EXPECT_TRUE(answers.starts_with("HTTP/1.1 200 OK\r\n")) << answers;
  }
}

// The accept loop may fall behind a page that opens many connections at
// once; the listen queue holds them until it catches up. Here it has not
// begun: every connection must still be made, and then answered.
TEST(HeadBoundedServer, SixtyFourConnectionsOpenedAtOnceAreAllAnswered) {
  constexpr int kConnections = 64;
  HeadBoundedServer server;
  server.new_task_queue = [] { return new ThreadPerTask(); };
  server.Get("/ping", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("pong", "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<int> socks;
  for (int i = 0; i < kConnections; ++i) {
    const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(sock, 0);
    socks.push_back(sock);
    ::connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int made = 0;
  for (const int sock : socks) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd writable{sock, POLLOUT, 0};
    int error = 0;
    socklen_t size = sizeof error;
    if (::poll(&writable, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) == 1 &&
        ::getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
      ++made;
  }
  EXPECT_EQ(made, kConnections) << "connections the listen queue turned away";

  std::thread accepting([&] { server.listen_after_bind(); });
  int answered = 0;
  for (const int sock : socks) {
    const int flags = ::fcntl(sock, F_GETFL);
    ::fcntl(sock, F_SETFL, flags & ~O_NONBLOCK);
    const timeval bound{30, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    answered += ponged(exchange(sock, kPing));
    ::close(sock);
  }
  EXPECT_EQ(answered, kConnections);
  server.stop();
  accepting.join();
}

}  // namespace
}  // namespace kestrova
