/*
 * Tests find_free_port and probe_ollama_health against real loopback sockets. find_free_port is
 * checked by occupying ports with listeners. The probe is checked with OneShotServer, which
 * accepts one connection on its own thread, records the request headers, and then either sends
 * fixed bytes or stays silent. Each probe case checks both the verdict and the exact request the
 * probe sent.
 */
#include "services/port_probe.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_listener.h"

namespace kestrova::services {
namespace {

using namespace std::chrono_literals;

using Listener = testing::LoopbackListener;

// Listeners on `count` consecutive ports somewhere below the ephemeral range,
// so parallel tests that bind port 0 never collide with them.
std::vector<std::unique_ptr<Listener>> occupy_consecutive_ports(int count) {
  std::mt19937 random(std::random_device{}());
  // Up to 50 random starts between 20000 and 32000 are tried. A run in which any port can't be
  // bound is dropped, and its listeners close as the vector is destroyed. An empty vector means
  // every try failed.
  for (int attempt = 0; attempt < 50; ++attempt) {
    const auto start =
        static_cast<uint16_t>(std::uniform_int_distribution<int>(20000, 32000)(random));
    std::vector<std::unique_ptr<Listener>> taken;
    for (int i = 0; i < count; ++i) {
      taken.push_back(std::make_unique<Listener>(static_cast<uint16_t>(start + i)));
      if (!taken.back()->ok()) break;
    }
    // The failing listener is pushed before the break, so a failure at the very last port still
    // leaves count entries; checking back()->ok() rejects that run.
    if (static_cast<int>(taken.size()) == count && taken.back()->ok()) return taken;
  }
  return {};
}

TEST(FindFreePort, SkipsAPortThatIsTaken) {
  Listener taken;
  ASSERT_TRUE(taken.ok());
  const uint16_t port = find_free_port(taken.port());
  // The answer must lie among the 99 ports after the taken one, and binding it afterwards shows it
  // really was free.
  EXPECT_GT(port, taken.port());
  EXPECT_LE(port, taken.port() + 99);
  EXPECT_TRUE(Listener(port).ok());
}

TEST(FindFreePort, AnswersTheStartWhenAllHundredCandidatesAreTaken) {
  auto taken = occupy_consecutive_ports(100);
  ASSERT_EQ(taken.size(), 100u) << "no run of 100 free ports found";
  const uint16_t start = taken.front()->port();
  // With start through start + 99 all taken, the function falls back to start itself. Freeing only
  // start + 99 shows that the last candidate is checked.
  EXPECT_EQ(find_free_port(start), start);
  taken.back().reset();  // the last candidate comes free
  EXPECT_EQ(find_free_port(start), start + 99);
}

// Answers one connection with `reply` (none: holds it silently) and keeps
// the request it read.
class OneShotServer {
 public:
  // The thread starts in the initializer list. thread_ is declared after listener_ and request_,
  // so both exist before serve runs.
  explicit OneShotServer(std::optional<std::string> reply)
      : thread_([this, reply = std::move(reply)] { serve(reply); }) {}
  ~OneShotServer() {
    ::shutdown(listener_.fd(), SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
  }
  uint16_t port() const { return listener_.port(); }
  // What the one caller sent; waits until the exchange is over.
  std::string request() {
    // Joining first means request_ is read only after the serving thread has stopped appending to
    // it.
    if (thread_.joinable()) thread_.join();
    return request_;
  }

 private:
  void serve(const std::optional<std::string>& reply) {
    pollfd p{listener_.fd(), POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) return;
    const int client = ::accept(listener_.fd(), nullptr, nullptr);
    if (client < 0) return;
    char buffer[256];
    // Reads until the blank line that ends the headers, or until the peer closes or a read fails.
    while (request_.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      request_.append(buffer, static_cast<size_t>(n));
    }
    if (reply) {
      if (::write(client, reply->data(), reply->size()) < 0) ADD_FAILURE() << "reply not sent";
    } else {
      pollfd wait{client, POLLIN, 0};
      // The 2 s hold outlasts every kQuick timeout, so the prober's own timeout decides the
      // outcome.
      poll(&wait, 1, 2000);  // until the prober gives up and closes
    }
    ::close(client);
  }

  Listener listener_;
  std::string request_;
  std::thread thread_;
};

// Short, for a server that never answers; a server that does answer gets
// time enough for a busy machine.
const ProbeTimeouts kQuick{100ms, 100ms, 300ms};
const ProbeTimeouts kPatient{5s, 5s, 5s};

TEST(ProbeOllamaHealth, ReadsTheFirst64BytesOfTheReply) {
  struct Case {
    std::string_view name;
    std::optional<std::string> reply;
    bool healthy;
  };
  // A 200 counts only within the first 64 bytes. In the header case, "200" starts at byte 52. In
  // the "past byte 64" case, 24 + 26 + 16 bytes come before it, putting it at byte 66. The SSH
  // banner contains 200 yet is unhealthy. An empty reply means the server closes without sending
  // anything.
  const Case cases[] = {
      {"status 200", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{}", true},
      {"status 404", "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false},
      {"error status, 200 in a header",
       "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 200\r\n\r\n", true},
      {"200 only past byte 64",
       "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 200\r\n\r\n", false},
      {"not HTTP", "SSH-2.0-OpenSSH 200\r\n", false},
      {"closed without a reply", "", false},
      {"never answers", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OneShotServer server(c.reply);
    EXPECT_EQ(probe_ollama_health(server.port(), c.reply ? kPatient : kQuick), c.healthy);
    // Even a server that never answers must have received this exact HTTP/1.0 request with
    // Connection: close.
    EXPECT_EQ(server.request(),
              "GET /api/tags HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  }
}

TEST(ProbeOllamaHealth, NothingListeningIsUnhealthy) {
  // A port that a listener has just released, so nothing should be listening when it is probed.
  uint16_t port;
  {
    Listener gone;
    port = gone.port();
  }
  EXPECT_FALSE(probe_ollama_health(port, kQuick));
}

}  // namespace
}  // namespace kestrova::services
