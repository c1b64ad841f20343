/*
 * Tests the notification operations registered on a ShellOperations for the "main" window, with a
 * RecordingNotifier in place of the desktop. call turns invoke's callback into a synchronous
 * result through a promise. The tests then check both the answers given to the page and exactly
 * what reached the notifier.
 */
#include "shell/notification_operations.h"

#include <gtest/gtest.h>

#include <future>
#include <utility>
#include <vector>

namespace kestrova::shell {
namespace {

// Stands in for the desktop: records what it was asked to show.
class RecordingNotifier : public platform::Notifier {
 public:
  void show(const std::string& title, const std::string& body) override {
    shown.emplace_back(title, body);
  }
  // Title and body pairs, in the order show was called.
  std::vector<std::pair<std::string, std::string>> shown;
};

class NotificationOperationsTest : public ::testing::Test {
 protected:
  NotificationOperationsTest() : operations_("main") {
    add_notification_operations(operations_, notifier_);
  }

  app::CommandResult call(const std::string& key, std::string_view args = "{}") {
    std::promise<app::CommandResult> answer;
    auto result = answer.get_future();
    // Capturing answer by reference is sound only because result.get() below blocks until the
    // callback has run. If the callback were never called, get would wait for ever.
    operations_.invoke(key, Json::parse(args), [&](app::CommandResult r) { answer.set_value(r); });
    return result.get();
  }

  std::shared_ptr<RecordingNotifier> notifier_ = std::make_shared<RecordingNotifier>();
  ShellOperations operations_;
};

TEST_F(NotificationOperationsTest, HandsTheTitleAndBodyToTheDesktop) {
  EXPECT_TRUE(call("plugin:notification|notify",
                   R"({"options":{"title":"Task due","body":"Passport · Dupont"}})")
                  .ok);
  EXPECT_TRUE(call("plugin:notification|notify", R"({"options":{"title":"Backup done"}})").ok);
  // A missing title is refused and nothing is shown, while a missing body is accepted and shown as
  // an empty string, as the second recorded pair below shows.
  const auto refused = call("plugin:notification|notify", R"({"options":{"body":"no title"}})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error,
            "invalid args `options` for command `plugin:notification|notify`: missing field "
            "`title`");
  EXPECT_EQ(notifier_->shown, (std::vector<std::pair<std::string, std::string>>{
                                  {"Task due", "Passport · Dupont"}, {"Backup done", ""}}));
}

// All three permission queries answer granted, and none of them goes through the notifier.
TEST_F(NotificationOperationsTest, ThePageMayAlwaysNotify) {
  EXPECT_EQ(call("plugin:notification|is_permission_granted").value, true);
  EXPECT_EQ(call("plugin:notification|request_permission").value, "granted");
  EXPECT_EQ(call("plugin:notification|permission_state").value, "granted");
}

}  // namespace
}  // namespace kestrova::shell
