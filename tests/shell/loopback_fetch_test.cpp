#include "shell/loopback_fetch.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_locale.h"
#include "utils/base64.h"
#include "utils/errors.h"

namespace kestrova::shell {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSidecarToken = "sidecar-token-1234";
// How long a wait for the other side may take before the test gives up on it.
constexpr auto kPatience = 10s;

// A loopback HTTP server on a thread of its own, counting the requests it gets.
class LoopbackServer {
 public:
  explicit LoopbackServer(const std::function<void(httplib::Server&)>& routes) {
    server_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
      ++requests;
      return httplib::Server::HandlerResponse::Unhandled;
    });
    routes(server_);
    port = static_cast<uint16_t>(server_.bind_to_any_port("127.0.0.1"));
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~LoopbackServer() {
    server_.stop();
    thread_.join();
  }

  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port) + std::string(path);
  }

  uint16_t port = 0;
  std::atomic<int> requests{0};

 private:
  httplib::Server server_;
  std::thread thread_;
};

// Every event the fetch sends, in order, with a way to wait for the next ones.
class EventLog {
 public:
  explicit EventLog(app::EventHub& hub)
      : hub_(hub),
        subscription_(hub.subscribe([this](const std::string& name, const OrderedJson& payload) {
          std::lock_guard lock(mutex_);
          events_.emplace_back(name, payload);
          changed_.notify_all();
        })) {}
  ~EventLog() { hub_.unsubscribe(subscription_); }

  bool wait_for(std::string_view name, size_t count = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return named_locked(name).size() >= count; });
  }
  std::vector<OrderedJson> named(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return named_locked(name);
  }
  std::vector<std::string> names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> all;
    for (const auto& event : events_) all.push_back(event.first);
    return all;
  }
  // The body as the page would put it back together.
  std::string body() const {
    std::string bytes;
    for (const auto& chunk : named("http-fetch-chunk"))
      bytes += *base64_decode(chunk["data"].get<std::string>());
    return bytes;
  }

 private:
  std::vector<OrderedJson> named_locked(std::string_view name) const {
    std::vector<OrderedJson> found;
    for (const auto& [n, payload] : events_)
      if (n == name) found.push_back(payload);
    return found;
  }

  app::EventHub& hub_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, OrderedJson>> events_;
  const uint64_t subscription_;
};

// What /echo saw of the request, as a JSON answer.
void echo(const httplib::Request& req, httplib::Response& res) {
  res.set_header("X-Reply", "first");
  res.set_header("X-Reply", "second");
  res.set_content(Json{{"method", req.method},
                       {"authorization", req.get_header_value("Authorization")},
                       {"contentType", req.get_header_value("Content-Type")},
                       {"custom", req.get_header_value("X-Custom")},
                       {"body", req.body}}
                      .dump(),
                  "application/json");
}

void route_echo(httplib::Server& server) {
  server.Get("/echo", echo);
  server.Post("/echo", echo);
  server.Delete("/echo", echo);
  server.Get("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("http://127.0.0.1:1/elsewhere", 302);
  });
}

class LoopbackFetchTest : public ::testing::Test {
 protected:
  FetchRequest request(std::string url, std::string method = "GET") {
    FetchRequest r;
    r.request_id = "r" + std::to_string(++next_id_);
    r.method = std::move(method);
    r.url = std::move(url);
    return r;
  }

  app::EventHub hub_;
  EventLog log_{hub_};
  LoopbackFetcher fetcher_{hub_};
  int next_id_ = 0;
};

TEST_F(LoopbackFetchTest, RefusesAnythingButPlainHttpToTheLoopbackHost) {
  LoopbackServer server(route_echo);
  const std::string port = std::to_string(server.port);
  struct Case {
    std::string url;
    std::string_view want;
  };
  // https is refused too: the loopback services speak plain HTTP, and the page's
  // grant names only http:// addresses.
  const Case cases[] = {
      {"http://example.com/", "host example.com is not the loopback host"},
      {"http://127.0.0.1.evil.com:" + port + "/echo", "not the loopback host"},
      {"http://127.0.0.1@evil/", "credentials"},
      {"http://user:secret@127.0.0.1:" + port + "/echo", "credentials"},
      {"http://[::ffff:8.8.8.8]/", "not the loopback host"},
      {"http://[::ffff:127.0.0.1]:" + port + "/echo", "not the loopback host"},
      {"http://[::1%25lo]:" + port + "/echo", "not the loopback host"},
      {"http://127.0.0.2:" + port + "/echo", "not the loopback host"},
      {"http://localhost.:" + port + "/echo", "not the loopback host"},
      {"file:///etc/passwd", "not file:"},
      {"https://localhost:" + port + "/echo", "not https:"},
      {"ftp://127.0.0.1:" + port + "/", "not ftp:"},
      {"127.0.0.1:" + port + "/echo", "not a URL"},
      {"http://127.0.0.1:" + port + "/" + std::string(9000, 'a'), "too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    try {
      fetcher_.fetch(request(c.url), {});
      ADD_FAILURE() << "fetched";
    } catch (const CommandError& e) {
      EXPECT_NE(std::string(e.what()).find(c.want), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(server.requests, 0);
  EXPECT_TRUE(log_.names().empty());
}

TEST_F(LoopbackFetchTest, RefusesRequestsThePageMayNotShape) {
  LoopbackServer server(route_echo);
  struct Case {
    std::string_view name;
    std::function<void(FetchRequest&)> shape;
    std::string_view want;
  };
  const Case cases[] = {
      {"method outside the list", [](FetchRequest& r) { r.method = "CONNECT"; }, "method"},
      {"body on a GET", [](FetchRequest& r) { r.body = "x"; }, "no body"},
      {"Host set by the page",
       [](FetchRequest& r) {
         r.headers = {{"Host", "evil"}};
       },
       "set by the shell"},
      {"header value with a line break",
       [](FetchRequest& r) {
         r.headers = {{"X-Custom", "a\r\nX-Injected: 1"}};
       },
       "not a valid"},
      {"header name with a space",
       [](FetchRequest& r) {
         r.headers = {{"X Custom", "a"}};
       },
       "not a valid"},
      {"no request id", [](FetchRequest& r) { r.request_id.clear(); }, "request id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FetchRequest r = request(server.url("/echo"));
    c.shape(r);
    try {
      fetcher_.fetch(r, {});
      ADD_FAILURE() << "fetched";
    } catch (const CommandError& e) {
      EXPECT_NE(std::string(e.what()).find(c.want), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(server.requests, 0);
}

// The window's process runs in the desktop's locale, where Turkish case
// mapping leaves "i" and "I" as they are byte by byte.
TEST_F(LoopbackFetchTest, ReadsMethodsAndHeaderNamesAlikeUnderATurkishLocale) {
  const testing::ScopedLocale turkish(testing::kTurkishLocale);
  LoopbackServer server([](httplib::Server& s) { s.Options("/echo", echo); });
  EXPECT_EQ(fetcher_.fetch(request(server.url("/echo"), "options"), {}).status, 200);
  EXPECT_EQ(Json::parse(log_.body())["method"], "OPTIONS");
  for (const char* name : {"TRAILER", "KEEP-ALIVE", "PROXY-AUTHORIZATION"}) {
    SCOPED_TRACE(name);
    FetchRequest r = request(server.url("/echo"));
    r.headers = {{name, "x"}};
    try {
      fetcher_.fetch(r, {});
      ADD_FAILURE() << "fetched";
    } catch (const CommandError& e) {
      EXPECT_NE(std::string(e.what()).find("set by the shell"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(server.requests, 1);
}

TEST_F(LoopbackFetchTest, ReachesEveryNameOfTheLoopbackHost) {
  LoopbackServer server(route_echo);
  const std::string port = std::to_string(server.port);
  for (const std::string host : {"127.0.0.1", "localhost", "LOCALHOST", "2130706433"}) {
    SCOPED_TRACE(host);
    const FetchResponse response =
        fetcher_.fetch(request("http://" + host + ":" + port + "/echo"), {});
    EXPECT_EQ(response.status, 200);
  }
  EXPECT_EQ(server.requests, 4);
}

TEST_F(LoopbackFetchTest, AnswersHeadThenStreamsTheBodyAsEvents) {
  LoopbackServer server(route_echo);
  FetchRequest r = request(server.url("/echo"), "post");
  r.headers = {{"X-Custom", "kept"}, {"Content-Type", "application/json"}};
  r.body = R"({"name":"qwen3:8b","stream":true})";

  const FetchResponse response = fetcher_.fetch(r, {});
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.status_text, "OK");
  const HeaderList replies = {{"X-Reply", "first"}, {"X-Reply", "second"}};
  for (const auto& header : replies)
    EXPECT_NE(std::find(response.headers.begin(), response.headers.end(), header),
              response.headers.end());

  const Json seen = Json::parse(log_.body());
  EXPECT_EQ(seen["method"], "POST");
  EXPECT_EQ(seen["custom"], "kept");
  EXPECT_EQ(seen["contentType"], "application/json");
  EXPECT_EQ(seen["body"], *r.body);

  const auto names = log_.names();
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names.front(), "http-fetch-head");
  EXPECT_EQ(names.back(), "http-fetch-end");
  const OrderedJson end = log_.named("http-fetch-end").front();
  EXPECT_EQ(end["requestId"], r.request_id);
  EXPECT_EQ(end["error"], nullptr);
  EXPECT_EQ(end["bodyBytes"], log_.body().size());
  EXPECT_EQ(response.body_bytes, log_.body().size());
}

TEST_F(LoopbackFetchTest, DeliversEachPieceBeforeTheServerSendsTheNext) {
  constexpr int kPieces = 3;
  std::atomic<bool> every_piece_seen_early{true};
  LoopbackServer server([&](httplib::Server& s) {
    s.Get("/pull", [&](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider(
          "application/x-ndjson", [&, piece = 0](size_t, httplib::DataSink& sink) mutable {
            if (piece > 0 && !log_.wait_for("http-fetch-chunk", piece))
              every_piece_seen_early = false;
            if (piece == kPieces) {
              sink.done();
              return true;
            }
            const std::string line = R"({"completed":)" + std::to_string(++piece) + "}\n";
            return sink.write(line.data(), line.size());
          });
    });
  });
  fetcher_.fetch(request(server.url("/pull")), {});
  EXPECT_TRUE(every_piece_seen_early);
  EXPECT_EQ(log_.body(), "{\"completed\":1}\n{\"completed\":2}\n{\"completed\":3}\n");
  const auto chunks = log_.named("http-fetch-chunk");
  ASSERT_EQ(chunks.size(), size_t{kPieces});
  for (size_t i = 0; i < chunks.size(); ++i) EXPECT_EQ(chunks[i]["seq"], i);
}

TEST_F(LoopbackFetchTest, GivesTheSidecarTokenToTheSidecarPortOnly) {
  LoopbackServer sidecar(route_echo);
  LoopbackServer model_server(route_echo);
  struct Case {
    std::string_view name;
    const LoopbackServer& target;
    std::string page_authorization;
    std::string want;
  };
  const Case cases[] = {
      {"sidecar", sidecar, "", std::string("Bearer ") + kSidecarToken},
      {"sidecar, page's own credentials replaced", sidecar, "Bearer page",
       std::string("Bearer ") + kSidecarToken},
      {"model server", model_server, "", ""},
      {"model server, page's own credentials kept", model_server, "Bearer page", "Bearer page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventLog log(hub_);
    FetchRequest r = request(c.target.url("/echo"));
    if (!c.page_authorization.empty()) r.headers = {{"Authorization", c.page_authorization}};
    fetcher_.fetch(r, {sidecar.port, kSidecarToken});
    EXPECT_EQ(Json::parse(log.body())["authorization"], c.want);
  }
}

// A sidecar that has ended is started again before a request reaches it;
// one that cannot be refuses the request with its sentence and no event.
TEST_F(LoopbackFetchTest, RevivesTheSidecarBeforeARequestToItsPortOnly) {
  LoopbackServer sidecar(route_echo);
  LoopbackServer model_server(route_echo);
  int revived = 0;
  const SidecarAccess access{sidecar.port, kSidecarToken, [&] {
                               ++revived;
                               return sidecar.port;
                             }};
  fetcher_.fetch(request(model_server.url("/echo")), access);
  EXPECT_EQ(revived, 0);
  fetcher_.fetch(request(sidecar.url("/echo")), access);
  EXPECT_EQ(revived, 1);

  EventLog log(hub_);
  const SidecarAccess failing{sidecar.port, kSidecarToken, []() -> uint16_t {
                                throw CommandError("the sidecar keeps stopping");
                              }};
  try {
    fetcher_.fetch(request(sidecar.url("/echo")), failing);
    ADD_FAILURE() << "the request went ahead";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "the sidecar keeps stopping");
  }
  EXPECT_TRUE(log.names().empty());
  EXPECT_EQ(sidecar.requests, 1);
}

// The sidecar moved to another port, before this request or as it was
// started again for it: the request and the token go where it listens now,
// never to the port it left, which another program holds.
TEST_F(LoopbackFetchTest, SendsARequestForTheSidecarWhereItListensNow) {
  LoopbackServer left_behind(route_echo);
  LoopbackServer sidecar(route_echo);
  const auto listened_on = [&](uint16_t port) {
    return port == left_behind.port || port == sidecar.port;
  };
  struct Case {
    std::string name;
    SidecarAccess access;
  };
  const Case cases[] = {
      {"moved before", {sidecar.port, kSidecarToken, [&] { return sidecar.port; }, listened_on}},
      {"moved as it was started again",
       {left_behind.port, kSidecarToken, [&] { return sidecar.port; }, listened_on}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventLog log(hub_);
    const int before = sidecar.requests;
    fetcher_.fetch(request(left_behind.url("/echo")), c.access);
    EXPECT_EQ(sidecar.requests, before + 1);
    EXPECT_EQ(Json::parse(log.body())["authorization"], std::string("Bearer ") + kSidecarToken);
  }
  EXPECT_EQ(left_behind.requests, 0) << "the port left behind saw a request";
}

TEST_F(LoopbackFetchTest, LeavesRedirectsToThePage) {
  LoopbackServer server(route_echo);
  const FetchResponse response = fetcher_.fetch(request(server.url("/moved")), {});
  EXPECT_EQ(response.status, 302);
  EXPECT_EQ(server.requests, 1);
}

TEST_F(LoopbackFetchTest, EndsWithTheErrorWhenNothingListens) {
  uint16_t closed_port;
  {
    LoopbackServer gone(route_echo);
    closed_port = gone.port;
  }
  const FetchRequest r = request("http://127.0.0.1:" + std::to_string(closed_port) + "/echo");
  EXPECT_THROW(fetcher_.fetch(r, {}), CommandError);
  ASSERT_EQ(log_.names(), std::vector<std::string>{"http-fetch-end"});
  EXPECT_NE(log_.named("http-fetch-end")
                .front()["error"]
                .get<std::string>()
                .find("error sending request"),
            std::string::npos);
}

TEST_F(LoopbackFetchTest, CancelStopsARunningDownload) {
  std::atomic<bool> released{false};
  LoopbackServer server([&](httplib::Server& s) {
    s.Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
        if (offset == 0) return sink.write("started\n", 8);
        while (!released && sink.is_writable()) std::this_thread::sleep_for(10ms);
        return false;
      });
    });
  });
  const FetchRequest r = request(server.url("/endless"));
  auto running = std::async(std::launch::async, [&] { return fetcher_.fetch(r, {}); });
  ASSERT_TRUE(log_.wait_for("http-fetch-chunk"));

  FetchRequest same_id = request(server.url("/endless"));
  same_id.request_id = r.request_id;
  EXPECT_THROW(fetcher_.fetch(same_id, {}), CommandError);
  EXPECT_FALSE(fetcher_.cancel("no-such-request"));
  EXPECT_TRUE(fetcher_.cancel(r.request_id));

  try {
    running.get();
    ADD_FAILURE() << "the download ran to its end";
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "request cancelled");
  }
  released = true;
  EXPECT_EQ(log_.named("http-fetch-end").front()["error"], "request cancelled");
  EXPECT_FALSE(fetcher_.cancel(r.request_id));
}

}  // namespace
}  // namespace kestrova::shell
