#include "utils/http_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

namespace kestrova {
namespace {

constexpr size_t kFloodBytes = size_t{64} << 20;

// Serves POST /echo, answering the body, on a port of its own.
class EchoServer {
 public:
  EchoServer() {
    server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.body, "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop before the loop runs would be lost.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~EchoServer() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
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
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const timeval bound{30, 0};
  ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
  ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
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

}  // namespace
}  // namespace kestrova
