// The program without a window: the fallback when there is no display, and a
// restart asked for through the browser bridge.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "support/build_paths.h"
#include "support/program_environment.h"
#include "support/temp_dir.h"

namespace kestrova {
namespace {

// Path of the program under test, set once and put in front of every child's arguments.
const std::string kProgram = testing::kestrova_program().string();

// The program as a child whose output lines are kept for the test to wait on.
class Program {
 public:
  // Starts the child with the environment built for `home`; each output line is appended to lines_
  // under mutex_, then arrived_ wakes any waiter so it scans again.
  Program(const testing::TempDir& home, platform::Argv args)
      : child_({.argv = with_program(std::move(args)),
                .env = testing::program_environment(home.path()),
                .working_dir = {}}) {
    child_.pump_output("kestrova", [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
      arrived_.notify_all();
    });
  }

  // The groups of every match of `pattern` among the lines (the whole match
  // first), once there are `count` of them: at most 30 s, fewer when they did not come.
  std::vector<std::vector<std::string>> wait_for(const std::regex& pattern, size_t count) {
    std::unique_lock lock(mutex_);
    std::vector<std::vector<std::string>> found;
    // The predicate runs on every wake-up and clears `found` first, so a line is never counted
    // twice; on timeout the matches of the last scan are returned, possibly fewer than `count`.
    arrived_.wait_for(lock, std::chrono::seconds(30), [&] {
      found.clear();
      for (const auto& line : lines_) {
        std::smatch m;
        // For kAddressLine each entry holds [0] the whole match, [1] the port and [2] the token.
        if (std::regex_search(line, m, pattern)) found.emplace_back(m.begin(), m.end());
      }
      return found.size() >= count;
    });
    return found;
  }

  bool has_exited() { return child_.has_exited(); }
  std::string output() {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const auto& line : lines_) all += line + "\n";
    return all;
  }

 private:
  static platform::Argv with_program(platform::Argv args) {
    args.insert(args.begin(), kProgram);
    return args;
  }

  // child_ is declared last, so it is destroyed before the mutex, condition variable and lines its
  // output callback uses.
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> lines_;
  platform::ChildProcess child_;
};

// Group 1 is the port, group 2 the hex token; `$` anchors the match to the end of the line.
const std::regex kAddressLine(
    R"(Kestrova is serving at http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+)$)");

// Posts an empty JSON object with the bearer token and returns the raw result, so the caller
// checks status and body.
httplib::Result call(int port, const std::string& token, const std::string& command) {
  httplib::Client client("127.0.0.1", port);
  return client.Post("/ipc/" + command, {{"Authorization", "Bearer " + token}}, "{}",
                     "application/json");
}

// Started with no arguments at all, the program is expected to print the no-display message and an
// address line.
TEST(ServeFront, WithoutADisplayTheProgramServesThePageInstead) {
  testing::TempDir home;
  Program program(home, {});
  const auto address = program.wait_for(kAddressLine, 1);
  ASSERT_EQ(address.size(), 1u) << program.output();
  EXPECT_NE(program.output().find("[shell] no display to open the window on; serving the page "
                                  "instead"),
            std::string::npos);
  // The page is fetched with the port and token read from the printed address.
  httplib::Client client("127.0.0.1", std::stoi(address[0][1]));
  auto page = client.Get("/", {{"Authorization", "Bearer " + address[0][2]}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("<title>Kestrova</title>"), std::string::npos);
}

TEST(ServeFront, RestartComesBackOnTheSameAddressInTheSameProcess) {
  testing::TempDir home;
  Program program(home, {"--serve", "--port", "0"});
  const auto first = program.wait_for(kAddressLine, 1);
  ASSERT_EQ(first.size(), 1u) << program.output();
  const int port = std::stoi(first[0][1]);
  const std::string token = first[0][2];

  // %3A and %7C are the URL encodings of ':' and '|', so the command reads plugin:process|restart.
  auto restart = call(port, token, "plugin%3Aprocess%7Crestart");
  ASSERT_TRUE(restart);
  EXPECT_EQ(restart->status, 200);
  const auto lines = program.wait_for(kAddressLine, 2);
  ASSERT_EQ(lines.size(), 2u) << program.output();
  // Comparing the whole matches checks that port and token are both unchanged across the restart.
  EXPECT_EQ(lines[1][0], lines[0][0]);
  EXPECT_FALSE(program.has_exited()) << "the new run replaces the process, it does not follow it";
  auto settings = call(port, token, "get_settings");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->status, 200);
}

TEST(ServeFront, TellsThePageThatNativeDialogsAreUnavailable) {
  testing::TempDir home;
  Program program(home, {"--serve", "--port", "0"});
  const auto address = program.wait_for(kAddressLine, 1);
  ASSERT_EQ(address.size(), 1u) << program.output();
  // Both dialog commands must answer 400 with a JSON string body rather than failing the
  // connection.
  for (const auto* dialog : {"plugin%3Adialog%7Copen", "plugin%3Adialog%7Csave"}) {
    SCOPED_TRACE(dialog);
    auto res = call(std::stoi(address[0][1]), address[0][2], dialog);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(res->body, R"("native dialogs are unavailable")");
  }
}

}  // namespace
}  // namespace kestrova
