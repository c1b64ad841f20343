// Reminders as the user meets them across starts of `kestrova --serve`.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <string>

#include "support/scoped_env.h"
#include "support/server_process.h"
#include "support/stub_programs.h"
#include "support/temp_dir.h"
#include "utils/json_columns.h"

namespace kestrova {
namespace {

// Posts the arguments as JSON to /ipc/<command> with the server's bearer token and returns the
// parsed answer; no answer or any status but 200 throws with the command name, so a failed step
// ends the test with the server's own message.
Json call(const testing::ServeProcess& server, const std::string& command, const Json& args) {
  httplib::Client client("127.0.0.1", server.port());
  auto res = client.Post("/ipc/" + command, {{"Authorization", "Bearer " + server.token()}},
                         args.dump(), "application/json");
  if (!res) throw std::runtime_error(command + ": no answer");
  if (res->status != 200) throw std::runtime_error(command + ": " + res->body);
  return Json::parse(res->body);
}

// The reminder is created in one run and the server stopped cleanly; only the next start is
// expected to turn it into a desktop message and a notification row.
TEST(ReminderPassAtStart, DueReminderBecomesANotificationAndADesktopMessageAtTheNextStart) {
  testing::TempDir home;
  // The program installs its background job under the user's folders: keep them in `home`.
  const testing::ScopedEnv user_home("HOME", home.path().string());
  const testing::ScopedEnv config_home("XDG_CONFIG_HOME", (home / ".config").string());
  std::string reminder_id;
  {
    testing::ServeProcess first(home.path());
    const Json archive =
        call(first, "create_archive", {{"payload", {{"name", "Dupont"}, {"type", "person"}}}});
    // The due date lies in the past, so the reminder is already overdue at any later start.
    reminder_id = call(first, "create_reminder",
                       {{"archiveId", archive["id"]},
                        {"reminderType", "follow_up"},
                        {"title", "Call back"},
                        {"dueDate", "2020-01-01"}})
                      .get<std::string>();
    EXPECT_EQ(first.stop(SIGTERM), 0);
  }

  // The notify-send recorder is set up before the second start, because that start's pass is what
  // must call it.
  testing::StubPrograms desktop;
  desktop.add_recorder("notify-send", /*record_stdin=*/false);
  testing::ServeProcess next(home.path());
  // The record reads as an argument count, 4, then one argument per line. rfind(prefix, 0) == 0 is
  // a starts-with test: the overdue amount after the prefix depends on today's date.
  const std::string shown = testing::await_file(desktop.record_of("notify-send.args"));
  EXPECT_EQ(shown.rfind("4\n--app-name=Kestrova\n--\nKestrova — Reminder\n"
                        "Dupont — Call back (overdue by ",
                        0),
            0u)
      << shown;

  const Json notifications = call(next, "list_notifications", Json::object());
  ASSERT_EQ(notifications.size(), 1u) << notifications.dump();
  EXPECT_EQ(notifications[0]["kind"], "task_due");
  EXPECT_EQ(notifications[0]["title"], "Call back");
  EXPECT_EQ(notifications[0]["body"], "Dupont");
  EXPECT_EQ(notifications[0]["taskId"], reminder_id);
  // The key joins the task id and its due date.
  EXPECT_EQ(notifications[0]["dedupeKey"], "task:" + reminder_id + ":due:2020-01-01");
  EXPECT_EQ(next.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace kestrova
