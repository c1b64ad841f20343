#include "shell/command_channel.h"

#include <gtest/gtest.h>

#include <future>

#include "support/temp_dir.h"

namespace kestrova::shell {
namespace {

const app::Command kCommands[] = {
    {"get_settings", app::Mode::kSync,
     [](const commands::Args&, app::AppState&) -> OrderedJson { return "from the dispatcher"; }},
};

class CommandChannelTest : public ::testing::Test {
 protected:
  CommandChannelTest() : state_(dir_.path()), dispatcher_(state_, kCommands), operations_("main") {
    operations_.add("plugin:app|name", immediate([](const OperationCall&) -> OrderedJson {
                      return "from the shell";
                    }));
  }

  // The answer, or nothing when the channel did not know the name.
  std::optional<app::CommandResult> call(const std::string& name) {
    const CommandChannel channel(dispatcher_, operations_);
    std::promise<app::CommandResult> answer;
    auto result = answer.get_future();
    if (!channel.invoke(name, Json::object(), [&](app::CommandResult r) { answer.set_value(r); }))
      return std::nullopt;
    return result.get();
  }

  testing::TempDir dir_;
  app::AppState state_;
  app::Dispatcher dispatcher_;
  ShellOperations operations_;
};

TEST_F(CommandChannelTest, RoutesShellOperationsAndCommandsApart) {
  struct Case {
    std::string name;
    bool want_known;
    OrderedJson want_value;
    std::string want_error;
  };
  const Case cases[] = {
      {"get_settings", true, "from the dispatcher", ""},
      {"plugin:app|name", true, "from the shell", ""},
      {"plugin:process|exit", true, nullptr, "plugin:process|exit not allowed"},
      {"no_such_command", false, nullptr, ""},
      // Only the exact prefix reaches the shell; anything else is a command name.
      {"Plugin:app|name", false, nullptr, ""},
  };
  const CommandChannel channel(dispatcher_, operations_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(channel.knows(c.name), c.want_known);
    const auto answer = call(c.name);
    ASSERT_EQ(answer.has_value(), c.want_known);
    if (!answer) continue;
    EXPECT_EQ(answer->value, c.want_value);
    EXPECT_EQ(answer->error, c.want_error);
  }
}

}  // namespace
}  // namespace kestrova::shell
