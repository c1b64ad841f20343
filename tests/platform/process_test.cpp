/*
 * Runs real programs such as sh, true and printf through run_captured and spawn_detached. For
 * run_captured, the cases check how an exit code differs from a signal, what each stream captures,
 * that arguments pass with no shell in between, and that large input is fed while output is
 * drained. They also check that it survives a child that never reads its input, that an explicit
 * environment replaces the inherited one, and that it returns when the child ends even though a
 * helper still holds the pipes. Both runners must report a missing program with the same system
 * text.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "support/scoped_env.h"
#include "support/stub_programs.h"
#include "support/temp_dir.h"
#include "utils/errors.h"

namespace kestrova::platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

TEST(RunCaptured, ReportsHowTheProgramEndedAndWhatItWrote) {
  struct Case {
    std::string_view name;
    Argv argv;
    std::optional<int> code;
    std::optional<int> signal;
    std::string_view out;
    std::string_view err;
  };
  // In the signal case $$ is the shell's own process, so it kills itself after printf and the
  // partial output must still be captured. In the last case printf reuses "%s|" for each of its
  // six arguments, so the empty final one yields the trailing "||", and $HOME and * come back
  // literally.
  const Case cases[] = {
      {"exit code and both streams",
       {"sh", "-c", "printf out; printf err >&2; exit 3"},
       3,
       std::nullopt,
       "out",
       "err"},
      {"success", {"true"}, 0, std::nullopt, "", ""},
      {"ended by a signal",
       {"sh", "-c", "printf partial; kill -TERM $$"},
       std::nullopt,
       SIGTERM,
       "partial",
       ""},
      {"arguments reach the program unexpanded, no shell between",
       {"printf", "%s|", "a b", "\"q\"", "$HOME", "*", ""},
       0,
       std::nullopt,
       "a b|\"q\"|$HOME|*||",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CapturedOutput result = run_captured(c.argv);
    EXPECT_EQ(result.status.code, c.code);
    EXPECT_EQ(result.status.signal, c.signal);
    // An empty std::optional compares unequal to 0, so the signal case requires success() to be
    // false.
    EXPECT_EQ(result.status.success(), c.code == 0);
    EXPECT_EQ(result.stdout_bytes, c.out);
    EXPECT_EQ(result.stderr_bytes, c.err);
  }
}

// Larger than any pipe buffer in both directions: a runner that writes all the
// input before reading any output would wait on the child forever.
TEST(RunCaptured, FeedsLargeInputWhileDrainingOutput) {
  std::string input;
  // Grows line by line until the text reaches 4 MiB, so it ends on a whole line slightly past that
  // size.
  for (int i = 0; input.size() < 4 * 1024 * 1024; ++i) input += "line " + std::to_string(i) + "\n";
  const auto result = run_captured({"sh", "-c", "cat; cat /dev/null >&2"}, {.stdin_text = input});
  EXPECT_EQ(result.status.code, 0);
  EXPECT_EQ(result.stdout_bytes.size(), input.size());
  // Compared with == inside EXPECT_TRUE so a mismatch does not print two 4 MiB strings; the size
  // check above reports the lengths instead.
  EXPECT_TRUE(result.stdout_bytes == input);
}

// Writing into a pipe that nobody reads raises SIGPIPE, which would end the
// test program itself if it were not kept away.
TEST(RunCaptured, SurvivesAProgramThatIgnoresItsInput) {
  const std::string input(4 * 1024 * 1024, 'x');
  const auto result = run_captured({"sh", "-c", "printf done"}, {.stdin_text = input});
  EXPECT_EQ(result.status.code, 0);
  EXPECT_EQ(result.stdout_bytes, "done");
}

TEST(RunCaptured, UsesTheGivenEnvironmentWholeOrInheritsOurs) {
  const ScopedEnv probe("KESTROVA_PROBE", "inherited");
  // ${VAR-unset} prints unset only for an absent variable, so the output tells an absent variable
  // from an empty one.
  const Argv show = {"sh", "-c", "printf '%s/%s' \"${KESTROVA_PROBE-unset}\" \"${OTHER-unset}\""};
  struct Case {
    std::string_view name;
    std::optional<Environment> env;
    std::string_view want;
  };
  const Case cases[] = {
      {"inherited", std::nullopt, "inherited/unset"},
      {"explicit replaces everything", Environment{{"OTHER", "a b"}}, "unset/a b"},
      {"explicit empty", Environment{}, "unset/unset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_captured(show, {.stdin_text = std::nullopt, .env = c.env}).stdout_bytes, c.want);
  }
}

// Clipboard tools fork a helper that keeps serving the selection with the
// tool's output streams still open; the run must end with the tool itself.
TEST(RunCaptured, ReturnsWhenTheProgramEndsThoughAHelperHoldsItsOutput) {
  const TempDir dir;
  const std::string release = (dir / "release").string();
  const std::string gave_up = (dir / "gave-up").string();
  // The helper polls up to 400 times at 0.05 s, about 20 s, for the release file and creates
  // gave-up only if that time runs out.
  const std::string helper = "i=0; while [ ! -e '" + release + "' ] && [ $i -lt 400 ]; do " +
                             "sleep 0.05; i=$((i+1)); done; [ -e '" + release + "' ] || : > '" +
                             gave_up + "'";
  const auto result = run_captured({"sh", "-c", "(" + helper + ") & printf started"});
  // Sampled before release is written: it stays true only if run_captured returned while the
  // helper was still holding the output pipe open.
  const bool helper_still_waiting = !std::filesystem::exists(gave_up);
  // Lets the helper end at once instead of lingering for the rest of its 20 s.
  testing::write_file(release, "");
  EXPECT_EQ(result.status.code, 0);
  EXPECT_EQ(result.stdout_bytes, "started");
  EXPECT_TRUE(helper_still_waiting) << "the run waited for the helper to give up";
}

TEST(Spawn, MissingProgramFailsWithTheSystemMessage) {
  const Argv missing = {"kestrova-no-such-program", "arg"};
  const std::string want = "No such file or directory (os error 2)";
  try {
    run_captured(missing);
    // ADD_FAILURE rather than FAIL, so the spawn_detached check below still runs.
    ADD_FAILURE() << "run_captured started a missing program";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()), want);
  }
  try {
    spawn_detached(missing);
    ADD_FAILURE() << "spawn_detached started a missing program";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()), want);
  }
}

#ifdef __linux__
// An ended child is reaped: its process entry goes instead of staying a zombie.
TEST(SpawnDetached, LeavesNoZombieBehind) {
  const TempDir dir;
  const std::string pid_file = (dir / "pid").string();
  // The pid goes to a .part file that is then renamed, so await_file never reads a partly written
  // number.
  spawn_detached(
      {"sh", "-c",
       "echo $$ > '" + pid_file + ".part'; mv '" + pid_file + ".part' '" + pid_file + "'"});
  std::string pid = testing::await_file(pid_file);
  pid.pop_back();  // the newline
  // A zombie keeps its /proc entry, so the entry vanishes only once the child has been reaped.
  const std::filesystem::path entry = "/proc/" + pid;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::filesystem::exists(entry) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(std::filesystem::exists(entry)) << "process " << pid << " was never reaped";
}
#endif

}  // namespace
}  // namespace kestrova::platform
