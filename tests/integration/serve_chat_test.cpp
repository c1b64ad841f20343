// A streamed chat as a browser page meets it: `kestrova --serve` talking to
// the fake model server, the answer arriving on GET /events.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <utility>

#include "support/server_process.h"
#include "support/service_fakes.h"
#include "support/temp_dir.h"
#include "utils/json_columns.h"

namespace kestrova {
namespace {

// The events received so far on one GET /events, in order.
class EventStream {
 public:
  void take(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    text_ += bytes;
  }
  // Every complete frame as (event name, data).
  std::vector<std::pair<std::string, std::string>> frames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, std::string>> found;
    size_t at = 0;
    for (size_t end; (end = text_.find("\n\n", at)) != std::string::npos; at = end + 2) {
      const std::string frame = text_.substr(at, end - at);
      if (!frame.starts_with("event: ")) continue;  // a keep-alive comment
      const size_t data = frame.find("\ndata: ");
      found.emplace_back(frame.substr(7, data - 7), frame.substr(data + 7));
    }
    return found;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

httplib::Result call(const testing::ServeProcess& server, const std::string& command,
                     const Json& args) {
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(std::chrono::seconds(60));
  return client.Post("/ipc/" + command, {{"Authorization", "Bearer " + server.token()}},
                     args.dump(), "application/json");
}

TEST(ServeChat, AStreamedChatArrivesOnTheEventStreamAsTokensAndOneDone) {
  testing::FakeModelServer model(R"({"reply":"Bonjour à vous, 日本"})");
  testing::TempDir home;
  EventStream stream;
  std::atomic<bool> quit{false};
  std::promise<void> subscribed;
  std::optional<std::future<void>> reading;  // ends once the server below is gone
  testing::ServeProcess server(home.path());
  reading = std::async(std::launch::async, [&] {
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(std::chrono::seconds(60));
    client.Get(
        "/events", {{"Authorization", "Bearer " + server.token()}},
        [&](const httplib::Response& res) {
          subscribed.set_value();
          return res.status == 200;
        },
        [&](const char* data, size_t size) {
          stream.take(std::string_view(data, size));
          return !quit;
        });
  });
  ASSERT_EQ(subscribed.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

  const Json hello = Json::array({{{"role", "user"}, {"content", "Salut"}}});
  auto set = call(server, "set_ollama_base_url", {{"url", model.url()}});
  ASSERT_TRUE(set && set->status == 200);
  auto chat = call(server, "ollama_chat", {{"model", "qwen3:8b"}, {"messages", hello}});
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->status, 200) << chat->body;
  EXPECT_EQ(chat->body, "null");
  // A second chat that fails: its error event is the fence after which the first one is complete.
  auto fence = call(server, "ollama_chat", {{"model", "missing:1b"}, {"messages", hello}});
  ASSERT_TRUE(fence);
  EXPECT_EQ(fence->status, 400);

  const bool fenced = testing::eventually([&] {
    const auto frames = stream.frames();
    return !frames.empty() && frames.back().first == "ollama-error";
  });
  quit = true;
  ASSERT_TRUE(fenced);
  std::string answer;
  std::vector<std::string> names;
  for (const auto& [name, data] : stream.frames()) {
    names.push_back(name);
    if (name == "ollama-token") answer += Json::parse(data).at("content").get<std::string>();
    if (name == "ollama-done") {
      EXPECT_EQ(data, "{}");
    }
  }
  EXPECT_EQ(answer, "Bonjour à vous, 日本");
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(std::count(names.begin(), names.end(), "ollama-done"), 1);
  EXPECT_EQ(names[names.size() - 2], "ollama-done");
  EXPECT_EQ(std::count(names.begin(), names.end(), "ollama-token"),
            static_cast<long>(names.size()) - 2);
}

}  // namespace
}  // namespace kestrova
