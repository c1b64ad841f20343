// The memory of a long session: `kestrova --serve` answering big model
// replies one after another must give their memory back, not keep a share of
// each until the program nears a gigabyte.
#include <gtest/gtest.h>

#include <string>

#include "support/process_memory.h"
#include "support/serve_client.h"
#include "support/server_process.h"
#include "support/service_fakes.h"
#include "support/temp_dir.h"
#include "utils/json_columns.h"

namespace kestrova {
namespace {

using testing::call_command;

constexpr size_t kMiB = size_t{1} << 20;

TEST(ServeMemory, StaysBoundedAfterManyBigModelAnswers) {
  struct Case {
    std::string name;
    size_t answer_bytes;
    int want_status;  // 200: read whole; 400: refused past the reply bound
  };
  // Each answer left 12 to 15 MB behind: over 200 MB after twelve of them.
  const Case cases[] = {
      {"7 MB answers, read whole", 7 * kMiB, 200},
      {"9 MB answers, refused past the bound", 9 * kMiB, 400},
  };
  constexpr int kAnswers = 12;
  constexpr size_t kBound = 150 * kMiB;
  const Json hello = Json::array({{{"role", "user"}, {"content", "Summarise"}}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir, home;
    testing::FakeModelServer model(
        testing::flood_script("POST /api/chat", c.answer_bytes, dir / "record.jsonl"));
    testing::ServeProcess server(home.path());
    auto set = call_command(server, "set_ollama_base_url", {{"url", model.url()}});
    ASSERT_TRUE(set && set->status == 200);

    for (int i = 0; i < kAnswers; ++i) {
      auto answer =
          call_command(server, "ollama_complete", {{"model", "qwen3:8b"}, {"messages", hello}});
      ASSERT_TRUE(answer) << "answer " << i;
      ASSERT_EQ(answer->status, c.want_status) << answer->body.substr(0, 200);
      if (c.want_status == 200) {
        ASSERT_GT(answer->body.size(), c.answer_bytes);
      }
    }
    const size_t resident = testing::resident_bytes(server.pid());
    ASSERT_GT(resident, 0u);
    EXPECT_LT(resident, kBound) << "resident " << resident / kMiB << " MiB after " << kAnswers
                                << " answers";
  }
}

}  // namespace
}  // namespace kestrova
