// A streamed chat as a browser page meets it: `kestrova --serve` talking to
// the fake model server, the answer arriving on GET /events.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/serve_client.h"
#include "support/serve_events.h"
#include "support/server_process.h"
#include "support/service_fakes.h"
#include "support/temp_dir.h"
#include "utils/json_columns.h"

namespace kestrova {
namespace {

using testing::call_command;

TEST(ServeChat, AStreamedChatArrivesOnTheEventStreamAsTokensAndOneDone) {
  testing::FakeModelServer model(R"({"reply":"Bonjour à vous, 日本"})");
  testing::TempDir home;
  testing::ServeEvents stream;  // declared first: its reader ends once the server is gone
  testing::ServeProcess server(home.path());
  ASSERT_TRUE(stream.subscribe(server));

  const Json hello = Json::array({{{"role", "user"}, {"content", "Salut"}}});
  auto set = call_command(server, "set_ollama_base_url", {{"url", model.url()}});
  ASSERT_TRUE(set && set->status == 200);
  auto chat = call_command(server, "ollama_chat", {{"model", "qwen3:8b"}, {"messages", hello}});
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->status, 200) << chat->body;
  EXPECT_EQ(chat->body, "null");
  // A second chat that fails: its error event is the fence after which the first one is complete.
  auto fence = call_command(server, "ollama_chat", {{"model", "missing:1b"}, {"messages", hello}});
  ASSERT_TRUE(fence);
  EXPECT_EQ(fence->status, 400);

  const bool fenced = testing::eventually([&] {
    const auto frames = stream.frames();
    return !frames.empty() && frames.back().first == "ollama-error";
  });
  stream.stop();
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
