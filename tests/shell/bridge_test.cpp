/*
 * Runs a real Bridge on a loopback port over a dispatcher of test commands, and checks it end to
 * end with httplib clients. BridgeTest builds state, dispatcher, shell operations, command channel
 * and bridge in member order, then starts the bridge in its constructor, so every test has a
 * listening port. SmallBridgeTest adds a second bridge with a 1 MiB body limit on the same channel
 * and events. The cases cover who is admitted, how commands answer, body limits, the page and its
 * headers, files under the storage root, and the event stream, which EventReader reads on a thread
 * of its own. The hold command and the global Hold state let a test park an asynchronous command
 * and see what stop does to a call still waiting.
 */
#include "shell/bridge.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "commands/arg_faults.h"
#include "support/json_list.h"
#include "support/temp_dir.h"
#include "utils/ascii_case.h"
#include "utils/errors.h"

namespace kestrova::shell {
namespace {

using app::Command;
using app::Mode;
using commands::Args;
using commands::kMaxArgumentValues;
using testing::list_of;

// The bearer token every bridge here is built with; with_bearer adds it to a request.
constexpr std::string_view kToken = "test-token-0123456789";
// The policy that page responses must carry in Content-Security-Policy.
constexpr std::string_view kPolicy = "default-src 'self'";

// Holds the "hold" command until the test lets it go.
struct Hold {
  std::mutex mutex;
  std::condition_variable changed;
  // Set by run_hold once it runs, so the test knows the call has reached the command before it
  // stops the bridge.
  bool started = false;
  // Set by the test or by its fallback thread; run_hold returns only once this is true.
  bool released = false;
};
// A global because command handlers get no test context; the test that uses it resets both flags
// first.
Hold hold;

// One condition variable carries both signals: started wakes the test, and the wait then holds the
// command until released.
OrderedJson run_hold(const Args&, app::AppState&) {
  std::unique_lock lock(hold.mutex);
  hold.started = true;
  hold.changed.notify_all();
  hold.changed.wait(lock, [] { return hold.released; });
  return "released";
}

// Each entry gives a command name, whether the dispatcher runs it synchronously or asynchronously,
// and its handler; none of the handlers touch the AppState.
const Command kTestCommands[] = {
    {"echo", Mode::kSync,
     [](const Args& args, app::AppState&) -> OrderedJson {
       // A call without "value" answers "nothing", which the empty-body case expects.
       return args.optional_or<Json>("value", "nothing");
     }},
    {"record", Mode::kSync,
     [](const Args&, app::AppState&) {
       // Keys are listed out of alphabetical order, so the answer shows whether the bridge keeps
       // the order in which they were inserted.
       return OrderedJson{{"zeta", 1}, {"alpha", 2}};
     }},
    {"fail", Mode::kSync,
     [](const Args&, app::AppState&) -> OrderedJson { throw CommandError("the disk is full"); }},
    {"slow", Mode::kAsync,
     [](const Args&, app::AppState&) -> OrderedJson {
       // The short delay makes the answer arrive only after the call has waited on an asynchronous
       // command.
       std::this_thread::sleep_for(std::chrono::milliseconds(50));
       return "done";
     }},
    {"hold", Mode::kAsync, run_hold},
    {"written", Mode::kSync,
     [](const Args&, app::AppState&) -> app::CommandAnswer {
       return JsonText{R"([{"zeta":1,"alpha":"\u00e9"}])"};
     }},
};

constexpr std::string_view kIndexHtml = "<!doctype html><title>Kestrova</title>";

// Only two paths are known and any other gives nullopt. The page cases show the bridge serving
// /index.html for /archives/x but 404 for /missing.js.
std::optional<Asset> test_assets(std::string_view path) {
  if (path == "/assets/app.js") return Asset{"export {};\n", "text/javascript", false};
  if (path == "/index.html")
    return Asset{std::string(kIndexHtml), "text/html; charset=utf-8", true};
  return std::nullopt;
}

// emplace adds to the multimap rather than replacing, so headers passed in are kept alongside the
// token.
httplib::Headers with_bearer(httplib::Headers headers = {}) {
  headers.emplace("Authorization", "Bearer " + std::string(kToken));
  return headers;
}

// Reads GET /events on a thread of its own until `enough` holds for what has
// arrived or the stream ends.
class EventReader {
 public:
  using Condition = std::function<bool(const std::string&)>;

  // The thread starts at once. The lambda moves enough and headers into itself because the
  // constructor's parameters are gone by the time it runs.
  EventReader(uint16_t port, Condition enough, httplib::Headers headers = {}) {
    thread_ = std::thread([this, port, enough = std::move(enough), headers = std::move(headers)] {
      httplib::Client client("127.0.0.1", port);
      auto result = client.Get(
          "/events", with_bearer(headers),
          [this](const httplib::Response& res) {
            std::lock_guard lock(mutex_);
            content_type_ = res.get_header_value("Content-Type");
            return true;
          },
          [this, &enough](const char* data, size_t size) {
            std::lock_guard lock(mutex_);
            received_.append(data, size);
            arrived_.notify_all();
            return !enough(received_);
          });
      std::lock_guard lock(mutex_);
      ended_ = true;
      // A stream cut short by `enough` ends in httplib's Canceled error, so completed_ is true
      // only when the server ended the response itself with status 200.
      completed_ = result.error() == httplib::Error::Success && result->status == 200;
      arrived_.notify_all();
    });
  }
  ~EventReader() { finish(); }

  // Waits until `condition` holds for what has arrived or the stream has ended.
  bool wait_for(const Condition& condition) {
    std::unique_lock lock(mutex_);
    // The predicate also returns once ended_ is set, so a stream the server closes cannot block
    // the wait forever; the final check reports whether the condition was met.
    arrived_.wait(lock, [&] { return ended_ || condition(received_); });
    return condition(received_);
  }
  // Waits for the stream to end; whether it ended as a whole response.
  bool finish() {
    // Joining makes repeated calls harmless; completed_ is read after the join, when the thread
    // has finished writing it.
    if (thread_.joinable()) thread_.join();
    return completed_;
  }
  std::string received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::string content_type() {
    std::lock_guard lock(mutex_);
    return content_type_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string received_;
  std::string content_type_;
  bool ended_ = false;
  bool completed_ = false;
  std::thread thread_;
};

// The bridge writes this comment frame first, so seeing it means the stream is subscribed and
// events emitted from now on reach it.
bool is_open(const std::string& received) { return received.starts_with(": connected\n\n"); }

class BridgeTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order: bridge_ needs channel_, operations_,
  // dispatcher_, state_ and dir_ built first, and port_ comes from starting it last.
  BridgeTest()
      : state_(dir_.path()),
        dispatcher_(state_, kTestCommands),
        operations_(with_dialog()),
        channel_(dispatcher_, *operations_),
        bridge_(channel_, state_.events, test_assets, options(storage())),
        port_(bridge_.start()) {}

  // A shell operation that answers its own key.
  static std::unique_ptr<ShellOperations> with_dialog() {
    auto operations = std::make_unique<ShellOperations>("main");
    // The handler answers with the command it was called as, which the encoded-route cases compare
    // against.
    operations->add("plugin:dialog|open", immediate([](const OperationCall& call) -> OrderedJson {
                      return call.args.command();
                    }));
    return operations;
  }

  // storage_root is a function. The path is captured by value, so it stays valid after this call
  // returns; the default is an empty path.
  static BridgeOptions options(std::filesystem::path storage_root = {}) {
    BridgeOptions options;
    options.token = kToken;
    options.content_security_policy = kPolicy;
    options.storage_root = [storage_root] { return storage_root; };
    return options;
  }
  std::filesystem::path storage() const { return dir_ / "storage"; }

  // A new client for each request, so no connection is reused between cases.
  httplib::Result get(const std::string& path, const httplib::Headers& headers) {
    httplib::Client client("127.0.0.1", port_);
    return client.Get(path, headers);
  }
  httplib::Result post(const std::string& path, const httplib::Headers& headers,
                       const std::string& body) {
    httplib::Client client("127.0.0.1", port_);
    return client.Post(path, headers, body, "application/json");
  }
  // host:port with this bridge's own port, as a Host or Origin header would carry it.
  std::string own(std::string_view host) const { return std::string(host) + ":" + port(); }
  std::string port() const { return std::to_string(port_); }

  testing::TempDir dir_;
  app::AppState state_;
  app::Dispatcher dispatcher_;
  std::unique_ptr<ShellOperations> operations_;
  CommandChannel channel_;
  Bridge bridge_;
  const uint16_t port_;
};

TEST_F(BridgeTest, AdmitsOnlyItsOwnOriginWithTheToken) {
  struct Case {
    std::string_view name;
    std::string_view method;
    std::string path;
    httplib::Headers headers;
    int want_status;
    // find("") is 0, so cases that leave this empty check only the status.
    std::string_view body_has = "";
  };
  const std::string token = std::string(kToken);
  const Case cases[] = {
      {"command without token", "POST", "/ipc/echo", {}, 401, "\"missing or wrong token\""},
      {"events without token", "GET", "/events", {}, 401},
      {"file without token", "GET", "/files/x", {}, 401},
      {"wrong bearer", "POST", "/ipc/echo", {{"Authorization", "Bearer wrong"}}, 401},
      // A browser would send a cookie to every port of the host.
      {"the token as a cookie", "POST", "/ipc/echo", {{"Cookie", "kestrova_token=" + token}}, 401},
      {"events with the token as a cookie",
       "GET",
       "/events",
       {{"Cookie", "kestrova_token=" + token}},
       401},
      {"token in the query of a command", "POST", "/ipc/echo?token=" + token, {}, 401},
      {"token in the address of the events", "GET", "/events?token=" + token, {}, 401},
      {"token in the address of a file", "GET", "/files/x?token=" + token, {}, 401},
      {"wrong token in the address", "GET", "/?token=wrong", {}, 401, "printed"},
      {"foreign host", "POST", "/ipc/echo", with_bearer({{"Host", "evil.example:" + port()}}), 403},
      {"host without port", "POST", "/ipc/echo", with_bearer({{"Host", "127.0.0.1"}}), 403},
      {"foreign host with the printed address",
       "GET",
       "/?token=" + token,
       {{"Host", "evil.example:" + port()}},
       403},
      {"foreign host without token", "GET", "/", {{"Host", "evil.example:" + port()}}, 403},
      {"foreign origin", "POST", "/ipc/echo", with_bearer({{"Origin", "http://evil.example"}}),
       403},
      {"origin on another port", "POST", "/ipc/echo",
       with_bearer({{"Origin", "http://127.0.0.1:" + std::to_string(port_ + 1)}}), 403},
      {"opaque origin", "POST", "/ipc/echo", with_bearer({{"Origin", "null"}}), 403},
      {"bearer", "POST", "/ipc/echo", with_bearer(), 200},
      {"bearer from the same origin", "POST", "/ipc/echo",
       with_bearer({{"Origin", "http://" + own("127.0.0.1")}}), 200},
      {"the localhost name", "POST", "/ipc/echo",
       with_bearer({{"Host", own("localhost")}, {"Origin", "http://" + own("localhost")}}), 200},
      // A reload brings no token; the page holds nothing of the library.
      {"page without token", "GET", "/archives/a1", {}, 200, "<title>Kestrova"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Anything not marked GET is POSTed with "{}" as its body.
    auto res = c.method == "GET" ? get(c.path, c.headers) : post(c.path, c.headers, "{}");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, c.want_status);
    EXPECT_NE(res->body.find(c.body_has), std::string::npos) << res->body;
  }
}

TEST_F(BridgeTest, ThePrintedAddressOpensThePageAndLeavesTheBrowserNoCredential) {
  const std::string token = "token=" + std::string(kToken);
  // The second target has a path and a parameter after the token, so the token is accepted
  // wherever it sits in the query.
  for (const std::string& target : {"/?" + token, "/archives/a1?" + token + "&tab=notes"}) {
    SCOPED_TRACE(target);
    auto res = get(target, {});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("<title>Kestrova"), std::string::npos) << res->body;
    EXPECT_FALSE(res->has_header("Set-Cookie"));
    EXPECT_FALSE(res->has_header("Location"));
    // The address holds the token until the page takes it out.
    EXPECT_EQ(res->get_header_value("Referrer-Policy"), "same-origin");
  }
}

// `depth` arrays inside each other around `inner`.
std::string nested(size_t depth, std::string_view inner = "1") {
  // For example, nested(2) gives "[[1]]".
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST_F(BridgeTest, AnswersCommandsWithTheirJsonResultOrError) {
  struct Case {
    std::string_view name;
    std::string path;
    std::string body;
    int want_status;
    std::string want_body;
  };
  // Each case must match the whole answer body and status. The error texts show whether a failure
  // names the argument and the command.
  const Case cases[] = {
      {"result", "/ipc/echo", R"({"value":{"a":[1,"x"]}})", 200, R"({"a":[1,"x"]})"},
      {"empty body is no arguments", "/ipc/echo", "", 200, R"("nothing")"},
      {"record keeps its key order", "/ipc/record", "", 200, R"({"zeta":1,"alpha":2})"},
      {"written answer sent as written", "/ipc/written", "", 200,
       R"([{"zeta":1,"alpha":"\u00e9"}])"},
      {"invalid JSON", "/ipc/echo", "{", 400, R"("invalid JSON arguments for command echo")"},
      {"failing command", "/ipc/fail", "{}", 400, R"("the disk is full")"},
      {"argument error", "/ipc/echo", R"({"value":)", 400,
       R"("invalid JSON arguments for command echo")"},
      {"unknown command", "/ipc/nope", "{}", 404, R"("command nope not found")"},
      {"argument nested as deep as allowed", "/ipc/echo", R"({"value":)" + nested(127) + "}", 200,
       nested(127)},
      {"argument nested past the bound", "/ipc/echo", R"({"value":)" + nested(128) + "}", 400,
       R"("invalid args `value` for command `echo`: nested deeper than 128 levels")"},
      {"argument nested 200,000 deep", "/ipc/echo", R"({"value":)" + nested(200'000) + "}", 400,
       R"("invalid args `value` for command `echo`: nested deeper than 128 levels")"},
      {"arguments themselves nested deep", "/ipc/echo", nested(100'000), 400,
       R"("invalid args for command `echo`: nested deeper than 128 levels")"},
      {"key given twice", "/ipc/echo", R"({"value":1,"value":2})", 400,
       R"("invalid args `value` for command `echo`: duplicate field `value`")"},
      {"key given twice inside a record", "/ipc/echo",
       R"({"other":{},"value":{"name":"a","page":"b","name":"c"}})", 400,
       R"("invalid args `value` for command `echo`: duplicate field `name`")"},
      {"number out of range", "/ipc/echo", R"({"value":1e999})", 400,
       R"("invalid JSON arguments for command echo")"},
      {"as many values as a call may hold", "/ipc/echo",
       R"({"value":)" + list_of("1", kMaxArgumentValues - 1) + "}", 200,
       list_of("1", kMaxArgumentValues - 1)},
      {"a list past the values of a call", "/ipc/echo",
       R"({"value":)" + list_of("1", kMaxArgumentValues) + "}", 400,
       R"("invalid args `value` for command `echo`: more than 100000 values in one call")"},
      {"values past the bound in an argument not read", "/ipc/echo",
       R"({"other":)" + list_of("{}", kMaxArgumentValues) + R"(,"value":1})", 400,
       R"("invalid args `other` for command `echo`: more than 100000 values in one call")"},
      {"asynchronous command answering later", "/ipc/slow", "{}", 200, R"("done")"},
      {"encoded shell operation", "/ipc/plugin%3Adialog%7Copen", "", 200,
       R"("plugin:dialog|open")"},
      {"decoded once only", "/ipc/plugin%253Adialog%257Copen", "", 404,
       R"("command plugin%3Adialog%7Copen not found")"},
      {"shell operation outside the capability", "/ipc/plugin%3Aprocess%7Cexit", "", 400,
       R"("plugin:process|exit not allowed")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = post(c.path, with_bearer(), c.body);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.want_status);
    EXPECT_EQ(res->body, c.want_body);
    // Every answer, errors included, is sent as JSON.
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
  }
}

// A bridge that reads at most 1 MiB of a command's body, however it is sent.
class SmallBridgeTest : public BridgeTest {
 protected:
  // small_ shares channel_ and the event source with bridge_, so both bridges dispatch to the same
  // commands.
  SmallBridgeTest()
      : small_(channel_, state_.events, test_assets, small_options()),
        small_port_(small_.start()) {}

  static BridgeOptions small_options() {
    BridgeOptions options = BridgeTest::options();
    // 1 MiB, the limit named in the refusal text.
    options.max_request_bytes = size_t{1} << 20;
    return options;
  }

  httplib::Result post_chunked(const std::string& body) {
    httplib::Client client("127.0.0.1", small_port_);
    return client.Post(
        "/ipc/echo", with_bearer(),
        [&](size_t offset, httplib::DataSink& sink) {
          // Sends 64 KiB pieces; when nothing is left it marks the end with done.
          const size_t n = std::min<size_t>(64 << 10, body.size() - offset);
          if (n == 0) {
            sink.done();
            return true;
          }
          // A failed write returns false, which stops the upload.
          return sink.write(body.data() + offset, n);
        },
        "application/json");
  }

  // Sends 64 KiB pieces of a body that never ends, up to `cap` bytes, counting
  // the bytes that got out.
  httplib::Result post_endless_chunked(size_t cap, size_t& sent) {
    const std::string piece(64 << 10, 'a');
    httplib::Client client("127.0.0.1", small_port_);
    return client.Post(
        "/ipc/echo", with_bearer(),
        [&](size_t, httplib::DataSink& sink) {
          // The cap ends the upload in any case, so the test finishes even if the bridge reads
          // everything.
          if (sent >= cap) {
            sink.done();
            return true;
          }
          // Once the bridge closes the connection a write fails and the upload stops; sent counts
          // only the pieces written.
          if (!sink.write(piece.data(), piece.size())) return false;
          sent += piece.size();
          return true;
        },
        "application/json");
  }

  Bridge small_;
  const uint16_t small_port_;
};

TEST_F(SmallBridgeTest, RefusesABodyPastItsLimitHoweverItIsSent) {
  // 1,048,476 'a's plus 12 bytes of JSON around them make 1,048,488 bytes, under the
  // 1,048,576-byte limit.
  const std::string fits = R"({"value":")" + std::string((1 << 20) - 100, 'a') + R"("})";
  // 3 MiB of 'a's, well past the limit.
  const std::string too_large = R"({"value":")" + std::string(3 << 20, 'a') + R"("})";
  // Past the limit, but within what the bridge reads on after it, so that the
  // refusal reaches the caller however slowly either side runs.
  const std::string chunked_too_large = R"({"value":")" + std::string(3 << 19, 'a') + R"("})";
  const std::string refusal = R"("request too large: the limit is 1 MiB")";
  struct Case {
    std::string_view name;
    bool chunked;
    const std::string& body;
    int want_status;
  };
  const Case cases[] = {
      {"declared length within the limit", false, fits, 200},
      {"declared length past the limit", false, too_large, 413},
      {"chunked within the limit", true, fits, 200},
      {"chunked past the limit", true, chunked_too_large, 413},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Client client("127.0.0.1", small_port_);
    auto res = c.chunked ? post_chunked(c.body)
                         : client.Post("/ipc/echo", with_bearer(), c.body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.want_status);
    if (c.want_status == 413) {
      EXPECT_EQ(res->body, refusal);
    } else {
      // Echo answers the string as JSON, its 1,048,476 characters plus two quotes, 1,048,478 bytes
      // in all.
      EXPECT_EQ(res->body.size(), size_t{(1 << 20) - 100 + 2});
    }
  }
}

// Further on the bridge stops reading and closes the connection: the caller
// may or may not read the refusal before its next piece fails, but the body
// is never read to its end.
TEST_F(SmallBridgeTest, CutsOffAChunkedBodyThatGoesOnPastItsLimit) {
  // 256 MiB, far past the 1 MiB limit.
  constexpr size_t kCap = size_t{256} << 20;
  size_t sent = 0;
  auto res = post_endless_chunked(kCap, sent);
  // Fewer bytes got out than the cap, so the bridge stopped the upload before the sender ran out.
  EXPECT_LT(sent, kCap);
  // The request may fail outright when the closed connection breaks a write first, so the status
  // is checked only if an answer arrived.
  if (res) {
    EXPECT_EQ(res->status, 413);
  }
}

TEST_F(BridgeTest, ServesThePageWithItsPolicy) {
  struct Case {
    std::string_view path;
    int want_status;
    std::string_view want_type;
    std::string_view body_has;
    bool want_policy;
  };
  // Page routes, /archives/x included, get the HTML and the policy. Assets get neither, and
  // unknown paths get a plain-text 404.
  const Case cases[] = {
      {"/", 200, "text/html; charset=utf-8", kIndexHtml, true},
      {"/index.html", 200, "text/html; charset=utf-8", kIndexHtml, true},
      {"/archives/x", 200, "text/html; charset=utf-8", kIndexHtml, true},
      {"/assets/app.js", 200, "text/javascript", "export {};", false},
      {"/missing.js", 404, "text/plain; charset=utf-8", "", false},
      {"/assets/missing.css", 404, "text/plain; charset=utf-8", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto res = get(std::string(c.path), with_bearer());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.want_status);
    EXPECT_EQ(res->get_header_value("Content-Type"), c.want_type);
    EXPECT_NE(res->body.find(c.body_has), std::string::npos);
    // The policy header is expected only on HTML responses; for others an absent header reads as
    // "".
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"), c.want_policy ? kPolicy : "");
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
  }
}

TEST_F(BridgeTest, AnswersUncompressedWhateverTheCallerAccepts) {
  // A 1 MiB body is large enough that a compressing server would compress it.
  const std::string large(1 << 20, 'x');
  httplib::Headers headers = with_bearer();
  headers.emplace("Accept-Encoding", "gzip, deflate, br, zstd");
  const auto page = get("/", headers);
  const auto answer = post("/ipc/echo", headers, Json{{"value", large}}.dump());
  for (const auto* res : {&page, &answer}) {
    ASSERT_TRUE(*res);
    EXPECT_EQ((*res)->status, 200);
    EXPECT_EQ((*res)->get_header_value("Content-Encoding"), "");
  }
  // The echoed body equals the JSON-encoded string, so it came back whole and unencoded.
  EXPECT_EQ(answer->body, Json(large).dump());
}

// The page's `encodeURIComponent` of an absolute path.
std::string file_route(const std::filesystem::path& path) {
  // ASCII letters, digits and -_.!~*'() are kept and every other byte becomes %XX in uppercase,
  // '/' included; "a b" becomes "a%20b".
  std::string out = "/files/";
  for (const char c : path.string()) {
    if (is_ascii_alnum(c) || std::string_view("-_.!~*'()").find(c) != std::string_view::npos) {
      out += c;
    } else {
      char escape[4];
      // The unsigned cast keeps bytes above 0x7F from sign-extending into a longer escape; 4 bytes
      // fit '%', two hex digits and the terminator.
      std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
      out += escape;
    }
  }
  return out;
}

TEST_F(BridgeTest, ServesStoredFilesUnderTheStorageRootOnly) {
  namespace fs = std::filesystem;
  // Sets up files under the storage root, a file outside it, a symlink inside that points out, and
  // a sibling folder whose name begins with the root's.
  testing::write_file(storage() / "Dupont" / "bail 2024.pdf", "%PDF-1.4 lease");
  testing::write_file(storage() / "_inbox" / "scan.GIF", "GIF89a");
  testing::write_file(storage() / "_inbox" / "photo.webp", "RIFF");
  testing::write_file(storage() / "notes.bin", "raw");
  testing::write_file(dir_ / "outside" / "secret.txt", "secret");
  fs::create_symlink(dir_ / "outside" / "secret.txt", storage() / "link.txt");
  fs::create_directories(dir_ / "storage-2");
  testing::write_file(dir_ / "storage-2" / "x.pdf", "%PDF other");

  struct Case {
    std::string_view name;
    std::string path;
    httplib::Headers headers;
    int want_status;
    std::string_view want_type;
    std::string_view want_body;
  };
  const auto secret = dir_ / "outside" / "secret.txt";
  const Case cases[] = {
      {"a stored PDF", file_route(storage() / "Dupont" / "bail 2024.pdf"), with_bearer(), 200,
       "application/pdf", "%PDF-1.4 lease"},
      {"an image the library has no type for", file_route(storage() / "_inbox" / "scan.GIF"),
       with_bearer(), 200, "image/gif", "GIF89a"},
      {"webp", file_route(storage() / "_inbox" / "photo.webp"), with_bearer(), 200, "image/webp",
       "RIFF"},
      {"an unknown kind", file_route(storage() / "notes.bin"), with_bearer(), 200,
       "application/octet-stream", "raw"},
      {"without the token",
       file_route(storage() / "Dupont" / "bail 2024.pdf"),
       {},
       401,
       "application/json",
       "\"missing or wrong token\""},
      {"a file outside the root", file_route(secret), with_bearer(), 404, "application/json",
       "\"file not found\""},
      {"a climb out of the root", file_route(storage() / ".." / "outside" / "secret.txt"),
       with_bearer(), 404, "application/json", "\"file not found\""},
      {"a link inside pointing outside", file_route(storage() / "link.txt"), with_bearer(), 404,
       "application/json", "\"file not found\""},
      {"a sibling folder sharing the root's prefix", file_route(dir_ / "storage-2" / "x.pdf"),
       with_bearer(), 404, "application/json", "\"file not found\""},
      {"the root itself", file_route(storage()), with_bearer(), 404, "application/json",
       "\"file not found\""},
      {"a missing file", file_route(storage() / "gone.pdf"), with_bearer(), 404, "application/json",
       "\"file not found\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto res = get(c.path, c.headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.want_status);
    EXPECT_EQ(res->get_header_value("Content-Type"), c.want_type);
    EXPECT_EQ(res->body, c.want_body);
  }
}

TEST_F(BridgeTest, StreamsEmittedEventsAsServerSentEvents) {
  const std::string want = "event: upload-received\ndata: {\"name\":\"a.pdf\",\"size\":3}\n\n";
  auto has_event = [&](const std::string& received) {
    return received.find(want) != std::string::npos;
  };
  EventReader reader(port_, has_event);
  ASSERT_TRUE(reader.wait_for(is_open)) << reader.received();
  // Emitted only after the stream is open, so the event cannot be lost. A frame is an event line,
  // a data line of compact JSON and a blank line.
  state_.events.emit("upload-received", Json{{"name", "a.pdf"}, {"size", 3}});
  EXPECT_TRUE(reader.wait_for(has_event)) << reader.received();
  reader.finish();
  EXPECT_EQ(reader.content_type(), "text/event-stream");
}

// A client whose stream ended (a write that timed out, a page under load)
// reconnects naming the last event it read, and nothing emitted in between is lost.
TEST_F(BridgeTest, AReconnectingStreamGetsTheEventsEmittedWhileItWasAway) {
  const auto has = [](std::string_view name) {
    return [frame = "event: " + std::string(name) + "\n"](const std::string& received) {
      return received.find(frame) != std::string::npos;
    };
  };
  std::string last_read;
  {
    EventReader reader(port_, has("before"));
    ASSERT_TRUE(reader.wait_for(is_open)) << reader.received();
    state_.events.emit("before", nullptr);
    ASSERT_TRUE(reader.wait_for(has("before"))) << reader.received();
    const std::string received = reader.received();
    // Searches back from the event line for the nearest "id: " before it, which is the id of that
    // event's own frame.
    const size_t id = received.rfind("id: ", received.find("event: before"));
    ASSERT_NE(id, std::string::npos) << received;
    // Skips the four characters of "id: " and takes the rest of that line as the id.
    last_read = received.substr(id + 4, received.find('\n', id) - id - 4);
  }
  // Emitted after the first reader's scope ended, which joined its thread, so no stream belonging
  // to that client is open.
  state_.events.emit("while-away", nullptr);

  // This reader asks for no earlier events, while the next one resumes after last_read.
  EventReader fresh(port_, has("later"));
  EventReader back(port_, has("while-away"), {{"Last-Event-ID", last_read}});
  ASSERT_TRUE(back.wait_for(has("while-away"))) << back.received();
  EXPECT_FALSE(has("before")(back.received())) << "what was read comes only once";
  ASSERT_TRUE(fresh.wait_for(is_open));
  state_.events.emit("later", nullptr);
  ASSERT_TRUE(fresh.wait_for(has("later"))) << fresh.received();
  EXPECT_FALSE(has("while-away")(fresh.received())) << "a new stream starts at what follows";
  bridge_.stop();
}

TEST_F(BridgeTest, StopEndsOpenEventStreams) {
  // Never satisfied, so only the server can end this stream.
  EventReader reader(port_, [](const std::string&) { return false; });
  ASSERT_TRUE(reader.wait_for(is_open)) << reader.received();
  bridge_.stop();
  // true only when the bridge ended the response itself with status 200, rather than the reader
  // cancelling.
  EXPECT_TRUE(reader.finish()) << "the stream should end as a whole response";
}

TEST_F(BridgeTest, StopAnswersCallsStillWaitingForTheirCommand) {
  // Reset because an earlier test may have left the global flags set.
  hold.started = false;
  hold.released = false;
  // Lets the command go after a long while in any case, so that a stop that waits
  // for it shows as a wrong answer rather than a hang.
  std::thread fallback([] {
    std::unique_lock lock(hold.mutex);
    // Waits for a release for up to ten seconds, then releases in any case.
    hold.changed.wait_for(lock, std::chrono::seconds(10), [] { return hold.released; });
    hold.released = true;
    hold.changed.notify_all();
  });
  int status = 0;
  // The POST blocks until the command answers, so it runs on its own thread while the test stops
  // the bridge.
  std::thread caller([&] {
    auto res = post("/ipc/hold", with_bearer(), "{}");
    status = res ? res->status : -1;
  });
  {
    std::unique_lock lock(hold.mutex);
    // Once started is set, the call is waiting on run_hold, so the stop below meets a call still
    // in progress.
    hold.changed.wait(lock, [] { return hold.started; });
  }
  bridge_.stop();
  caller.join();
  // 503 is the answer the stop must give a call it cut short.
  EXPECT_EQ(status, 503);
  {
    std::lock_guard lock(hold.mutex);
    // Releasing lets run_hold return and wakes the fallback before its ten seconds are up.
    hold.released = true;
  }
  hold.changed.notify_all();
  fallback.join();
}

TEST_F(BridgeTest, RefusesAPortAnotherServerHolds) {
  BridgeOptions same_port = options();
  // The port bridge_ is already listening on, so start must throw instead of sharing it.
  same_port.port = port_;
  Bridge second(channel_, state_.events, test_assets, same_port);
  EXPECT_THROW(second.start(), std::runtime_error);
}

TEST_F(BridgeTest, UnsubscribesAStreamWhoseClientWentAway) {
  // A short keep-alive makes the bridge write, and so notice the closed connection, soon.
  BridgeOptions quick = options();
  quick.keep_alive = std::chrono::milliseconds(20);
  Bridge bridge(channel_, state_.events, test_assets, quick);
  const uint16_t port = bridge.start();
  {
    // With is_open as its condition, the reader disconnects right after the opening frame, and
    // leaving the scope joins its thread.
    EventReader reader(port, is_open);
    ASSERT_TRUE(reader.wait_for(is_open));
    EXPECT_EQ(bridge.open_event_streams(), 1u);
  }
  // Polls every 10 ms for up to 20 s; the count drops once a keep-alive write fails on the closed
  // connection.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (bridge.open_event_streams() != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(bridge.open_event_streams(), 0u);
  state_.events.emit("after", nullptr);  // reaches no stale listener
}

}  // namespace
}  // namespace kestrova::shell
