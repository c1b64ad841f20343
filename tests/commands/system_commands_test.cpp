/*
 * Tests the desktop commands by running them against stub programs from StubPrograms instead of
 * real tools. file_exists is checked directly on real files and links. open_url, open_file and
 * copy_file_to_clipboard run a recording stub, or find no tool at all. The Opening fixture reads
 * back the stub's argument record to see exactly what was passed, and checks that refused input
 * never starts it. command_error turns a thrown CommandError into its message, so each case
 * compares plain text.
 */
#include "commands/system_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/scoped_env.h"
#include "support/stub_programs.h"
#include "support/temp_dir.h"
#include "support/test_library.h"
#include "utils/errors.h"

namespace kestrova::commands {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::StubPrograms;
using testing::TempDir;

#ifdef __APPLE__
// Name of the tool the commands are expected to start; the stub and every expected start-failure
// text are built from it.
constexpr const char* kOpener = "open";
#else
constexpr const char* kOpener = "xdg-open";
#endif

// Runs the call and returns the CommandError message, or "(no error)" when nothing is thrown, so a
// missing refusal shows up as a text mismatch; other exception types propagate and fail the test.
std::string command_error(const std::function<void()>& run) {
  try {
    run();
  } catch (const CommandError& e) {
    return e.what();
  }
  return "(no error)";
}

// Links are followed, so a dangling one counts as missing; a path below a regular file and empty
// text answer false instead of throwing.
TEST(FileExists, FollowsLinksAndNeverFails) {
  const TempDir dir;
  testing::write_file(dir / "file.pdf", "pdf");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "file.pdf", dir / "link");
  // gone.pdf is never created, so this link dangles.
  fs::create_symlink(dir / "gone.pdf", dir / "dangling");
  struct Case {
    std::string_view name;
    std::string path;
    bool want;
  };
  const Case cases[] = {
      {"folder", (dir / "folder").string(), true},
      {"file", (dir / "file.pdf").string(), true},
      {"link to a file", (dir / "link").string(), true},
      {"dangling link", (dir / "dangling").string(), false},
      {"missing", (dir / "missing.pdf").string(), false},
      {"below a file", (dir / "file.pdf" / "x").string(), false},
      {"empty text", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(file_exists(c.path), c.want);
  }
}

// The desktop's opener is a stub that records what it was asked to open.
class Opening : public ::testing::Test {
 protected:
  // Registers the recorder before each test body runs; only arguments are recorded, not standard
  // input.
  void SetUp() override { stubs.add_recorder(kOpener, /*record_stdin=*/false); }

  // Waits for the argument record and returns it; expected texts hold the argument count, then
  // each argument on its own line, e.g. "1\n<url>\n".
  std::string opened() {
    return testing::await_file(stubs.record_of(std::string(kOpener) + ".args"));
  }
  // Checks without waiting, so it is used only after the call under test has returned, to show a
  // refusal spawned nothing.
  bool opener_ran() const { return fs::exists(stubs.record_of(std::string(kOpener) + ".args")); }

  TempDir dir;
  StubPrograms stubs;
};

TEST_F(Opening, OpenUrlPassesAnHttpUrlUnchanged) {
  const std::string_view urls[] = {
      "http://",
      "https://example.com/a b?q=\"x\"&y=$HOME;rm -rf /",
      "http://127.0.0.1:8080/--help",
  };
  for (const auto url : urls) {
    SCOPED_TRACE(url);
    // Drops the previous URL's record so opened() waits for this run instead of reading the last
    // one.
    fs::remove(stubs.record_of(std::string(kOpener) + ".args"));
    open_url(std::string(url));
    EXPECT_EQ(opened(), "1\n" + std::string(url) + "\n");
  }
}

// The scheme match is exact: uppercase, mixed case, a leading space, other schemes, a single slash
// and empty text all get the same refusal.
TEST_F(Opening, OpenUrlRefusesEverythingElseWithoutStartingTheOpener) {
  const std::string_view urls[] = {
      "HTTP://example.com", "Https://example.com", " http://example.com", "ftp://example.com",
      "file:///etc/passwd", "javascript:alert(1)", "http:/example.com",   "",
  };
  for (const auto url : urls) {
    SCOPED_TRACE(url);
    EXPECT_EQ(command_error([&] { open_url(std::string(url)); }), "Only http(s) URLs are allowed");
  }
  // Checked once after every case, so any case that started the opener fails the test.
  EXPECT_FALSE(opener_ran());
}

TEST_F(Opening, OpenFileHandsTheExistingPathToTheOpener) {
  const auto file = dir / "scan \"final\".pdf";
  testing::write_file(file, "pdf");
  open_file(file.string());
  EXPECT_EQ(opened(), "1\n" + file.string() + "\n");
}

// WorkingFolder makes dir the current folder, so "--help" is a relative path; the record shows it
// passed as "./--help", which the opener cannot read as an option.
TEST_F(Opening, RelativePathThatLooksLikeAnOptionStaysAPath) {
  testing::WorkingFolder here(dir.path());
  testing::write_file(dir / "--help", "pdf");
  open_file("--help");
  EXPECT_EQ(opened(), "1\n./--help\n");
}

// The existence check comes first, so the error names the path and the opener never runs.
TEST_F(Opening, OpenFileRefusesAMissingPath) {
  const std::string missing = (dir / "missing.pdf").string();
  EXPECT_EQ(command_error([&] { open_file(missing); }), "File not found: " + missing);
  EXPECT_FALSE(opener_ran());
}

TEST(OpenerMissing, StartFailuresNameTheMissingToolAndTheSystemError) {
  const TempDir dir;
  testing::write_file(dir / "a.pdf", "pdf");
  // only_stubs with nothing added leaves no opener to find; each command wraps the same start
  // failure in its own prefix.
  const StubPrograms nothing(/*only_stubs=*/true);
  const std::string enoent =
      std::string(kOpener) + " failed to start: No such file or directory (os error 2)";
  EXPECT_EQ(command_error([&] { open_file((dir / "a.pdf").string()); }),
            "Failed to spawn opener: " + enoent);
  EXPECT_EQ(command_error([&] { open_url("https://example.com"); }),
            "Failed to open URL: " + enoent);
}

#ifndef __APPLE__
// The clipboard tool is a stub; X11 is forced so that xclip is the one used.
class Clipboard : public ::testing::Test {
 protected:
  TempDir dir;
  // With only_stubs, a test that adds no xclip stub sees the tool fail to start.
  StubPrograms stubs{/*only_stubs=*/true};
  // WAYLAND_DISPLAY is cleared while the fixture lives, so xclip is the tool chosen.
  ScopedEnv wayland{"WAYLAND_DISPLAY", std::nullopt};
};

TEST_F(Clipboard, MissingFileIsRefusedBeforeAnyToolRuns) {
  stubs.add_recorder("xclip", /*record_stdin=*/true);
  const std::string missing = (dir / "missing.pdf").string();
  EXPECT_EQ(command_error([&] { copy_file_to_clipboard(missing); }), "File not found: " + missing);
  EXPECT_FALSE(fs::exists(stubs.record_of("xclip.args")));
}

// The error text is the tool's standard error exactly: not trimmed, with the invalid byte
// replaced, and empty when the tool wrote nothing.
TEST_F(Clipboard, FailuresAnswerTheToolsErrorOutputWhole) {
  const auto file = dir / "a.pdf";
  testing::write_file(file, "pdf");
  struct Case {
    std::string_view name;
    std::string script;
    std::string want;
  };
  const Case cases[] = {
      {"non-zero exit, untrimmed, invalid UTF-8 replaced",
       R"(printf '  Error: Can'"'"'t open display\n\377 end\n' >&2; exit 1)",
       "  Error: Can't open display\n\xEF\xBF\xBD end\n"},
      {"ended by a signal", "printf 'dying' >&2; kill -KILL $$", "dying"},
      {"non-zero exit without a word", "exit 3", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The stub drains standard input first so the command can finish writing the file before the
    // case's script fails.
    stubs.add("xclip", "/bin/cat > /dev/null\n" + c.script);
    EXPECT_EQ(command_error([&] { copy_file_to_clipboard(file.string()); }), c.want);
  }
}

// No xclip stub is added, so the start failure itself becomes the message.
TEST_F(Clipboard, ToolThatCannotStartIsNamed) {
  const auto file = dir / "a.pdf";
  testing::write_file(file, "pdf");
  EXPECT_EQ(command_error([&] { copy_file_to_clipboard(file.string()); }),
            "xclip failed to start: No such file or directory (os error 2)");
}
#endif

}  // namespace
}  // namespace kestrova::commands
