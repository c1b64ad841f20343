// Long-running children: their environment, their output and their end.
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>

#include "support/service_fakes.h"
#include "utils/errors.h"

namespace kestrova::platform {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::kEnvDumpChild;
using testing::LineLog;
using testing::TempDir;

// Whether `pid` has been reaped (by us or anyone): no zombie is left.
bool reaped(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

TEST(ChildProcess, CopiesEveryOutputLineWithItsTagAndGetsOnlyTheGivenEnvironment) {
  TempDir dir;
  LineLog log;
  pid_t pid;
  {
    ChildProcess child({{kEnvDumpChild.string(), "first arg", "--second"},
                        {{"ONLY", "this"}, {"EMPTY", ""}},
                        dir.path()});
    pid = child.pid();
    // Output is copied from here on, each line prefixed "[stub] "; the `after` call below takes
    // only the lines that carry that tag.
    child.pump_output("stub", log.sink());
    // `eventually` polls the check; the ASSERT ends the test if the child never exits, rather than
    // going on to read a partial log.
    ASSERT_TRUE(eventually([&] { return child.has_exited(); }));
    EXPECT_EQ(child.exit_code(), 0);
  }
  // Standard error has its own pump, so its line may come at any point; the
  // line that is not UTF-8 is dropped.
  auto lines = log.after("[stub] ");
  // The stderr line is taken out wherever it landed, so the remaining stdout lines can be compared
  // in their exact order.
  const auto from_stderr = std::find(lines.begin(), lines.end(), "to stderr");
  ASSERT_NE(from_stderr, lines.end());
  lines.erase(from_stderr);
  // EMPTY comes before ONLY here, not in the order the environment was given.
  const std::vector<std::string> want = {"ENV EMPTY=",
                                         "ENV ONLY=this",
                                         "ARG first arg",
                                         "ARG --second",
                                         "CWD " + fs::canonical(dir.path()).string(),
                                         "crlf line",
                                         "last line without newline"};
  EXPECT_EQ(lines, want);
  // Counts every logged line, tagged or not, against the wanted lines plus the one stderr line, so
  // any untagged line makes it too large.
  EXPECT_EQ(log.lines().size(), want.size() + 1) << "every line carries the tag";
  // After the scope ends, `waitpid` gets ECHILD for this pid, so no zombie was left.
  EXPECT_TRUE(reaped(pid));
}

TEST(ChildProcess, DroppingAChildKillsAndReapsIt) {
  TempDir dir;
  const fs::path stub = dir / "server";
  fs::copy_file(kEnvDumpChild, stub);
  // The "linger" file beside the copy keeps it running, as the wait on its "lingering" line and
  // the check that it has not exited show.
  testing::write_file(dir / "linger", "");
  LineLog log;
  pid_t pid;
  {
    ChildProcess child({{stub.string()}, {}, {}});
    pid = child.pid();
    child.pump_output("server", log.sink());
    ASSERT_TRUE(eventually([&] { return !log.after("[server] lingering").empty(); }));
    EXPECT_FALSE(child.has_exited());
  }
  EXPECT_TRUE(reaped(pid));
}

TEST(ChildProcess, KillAndWaitLeavesNothingToSignal) {
  TempDir dir;
  const fs::path stub = dir / "server";
  fs::copy_file(kEnvDumpChild, stub);
  testing::write_file(dir / "linger", "");
  ChildProcess child({{stub.string()}, {}, {}});
  EXPECT_EQ(child.exit_code(), std::nullopt) << "still running";
  child.kill_and_wait();
  EXPECT_TRUE(child.has_exited());
  // `exit_code` is empty both while running and after a signal, so only `has_exited` tells the two
  // apart.
  EXPECT_EQ(child.exit_code(), std::nullopt) << "a signal ended it";
  EXPECT_TRUE(reaped(child.pid()));
  child.kill_and_wait();  // a second stop is harmless
}

TEST(ChildProcess, AProgramThatCannotStartFailsWithTheSystemsText) {
  TempDir dir;
  // The script has a shebang but no execute permission, so starting it gives EACCES.
  testing::write_file(dir / "not-executable", "#!/bin/sh\n");
  struct Case {
    std::string_view name;
    fs::path program;
    std::string want;
  };
  const Case cases[] = {
      {"missing", dir / "absent", "No such file or directory (os error 2)"},
      {"not executable", dir / "not-executable", "Permission denied (os error 13)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ChildProcess child({{c.program.string()}, {}, {}});
      ADD_FAILURE() << "started";
    } catch (const IoError& e) {
      // The IoError text is the system message followed by "(os error N)".
      EXPECT_EQ(e.what(), c.want);
    }
  }
}

}  // namespace
}  // namespace kestrova::platform
