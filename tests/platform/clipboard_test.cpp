/*
 * Checks how copy_file_to_clipboard hands a file to the desktop's clipboard tool outside Apple
 * platforms. It covers which program WAYLAND_DISPLAY selects, the arguments passed and the file
 * URI written to the tool's standard input. Each test registers recorders named xclip and wl-copy
 * and reads back their .args and .stdin records after the call; a tool with no .args record never
 * started.
 */
#include "platform/clipboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/scoped_env.h"
#include "support/stub_programs.h"
#include "support/temp_dir.h"
#include "support/test_library.h"

namespace kestrova::platform {
namespace {

using testing::ScopedEnv;
using testing::StubPrograms;
using testing::TempDir;

#ifndef __APPLE__
// The file reaches the tool as a percent-encoded file URI on standard input,
// so a quote or a space in its name cannot change what the tool is told.
TEST(CopyFileToClipboard, HandsTheFileUriToTheDesktopsTool) {
  const TempDir dir;
  // The expected URI joins the folder path unchanged, so it holds only when the path has no
  // character that percent-encoding would alter; otherwise the test stops here.
  ASSERT_EQ(dir.path().string().find_first_not_of(
                "/ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"),
            std::string::npos)
      << "the expected URI below assumes a temporary folder of plain characters";
  // The space, the double quotes and the é are what the expected URI shows percent-encoded, the é
  // as its two UTF-8 bytes; the URI line ends in CRLF as text/uri-list lines do.
  const auto file = dir / "tax \"2024\" é.pdf";
  testing::write_file(file, "pdf");
  const std::string want_uri =
      "file://" + dir.path().string() + "/tax%20%222024%22%20%C3%A9.pdf\r\n";

  struct Case {
    std::string_view name;
    std::optional<std::string> wayland_display;
    std::string tool;
    std::string want_args;
  };
  // An unset or empty WAYLAND_DISPLAY selects xclip, and any other value selects wl-copy. Each
  // want_args gives the argument count, then one argument per line.
  const Case cases[] = {
      {"X11", std::nullopt, "xclip", "4\n-selection\nclipboard\n-t\ntext/uri-list\n"},
      {"empty WAYLAND_DISPLAY counts as X11", "", "xclip",
       "4\n-selection\nclipboard\n-t\ntext/uri-list\n"},
      {"Wayland", "wayland-0", "wl-copy", "2\n--type\ntext/uri-list\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StubPrograms stubs(/*only_stubs=*/true);
    stubs.add_recorder("xclip", /*record_stdin=*/true);
    stubs.add_recorder("wl-copy", /*record_stdin=*/true);
    const ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland_display);

    copy_file_to_clipboard(file);

    EXPECT_EQ(testing::read_file(stubs.record_of(c.tool + ".args")), c.want_args);
    EXPECT_EQ(testing::read_file(stubs.record_of(c.tool + ".stdin")), want_uri);
    // The tool not chosen must have left no args record, so exactly one program started.
    const std::string other = c.tool == "xclip" ? "wl-copy" : "xclip";
    EXPECT_FALSE(std::filesystem::exists(stubs.record_of(other + ".args")));
  }
}

// Which tool runs when one is missing or fails; the stubs stand for what is installed.
TEST(CopyFileToClipboard, UnderWaylandXclipStandsInOnlyForAMissingWlCopy) {
  const TempDir dir;
  const auto file = dir / "a.pdf";
  testing::write_file(file, "pdf");
  struct Case {
    std::string_view name;
    std::optional<std::string> wayland_display;
    std::optional<std::string> wl_copy_then;  // none: not installed
    bool xclip_installed;
    std::vector<std::string> want_started;
    std::string want_error;
  };
  // Under Wayland, xclip is tried only when wl-copy cannot start. A wl-copy that starts and exits
  // 1 has its stderr text become the error, and xclip is not tried. Under X11, only xclip is
  // looked for, even with a working wl-copy installed.
  const Case cases[] = {
      {"Wayland without wl-copy", "wayland-0", std::nullopt, true, {"xclip"}, ""},
      {"Wayland with neither: the session's own tool is named",
       "wayland-0",
       std::nullopt,
       false,
       {},
       "wl-copy failed to start: No such file or directory (os error 2)"},
      {"a wl-copy that fails is not passed over",
       "wayland-0",
       "printf 'Failed to connect to a Wayland server' >&2; exit 1",
       true,
       {"wl-copy"},
       "Failed to connect to a Wayland server"},
      {"X11 never uses wl-copy",
       std::nullopt,
       "exit 0",
       false,
       {},
       "xclip failed to start: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StubPrograms stubs(/*only_stubs=*/true);
    if (c.wl_copy_then) stubs.add_recorder("wl-copy", /*record_stdin=*/true, *c.wl_copy_then);
    if (c.xclip_installed) stubs.add_recorder("xclip", /*record_stdin=*/true);
    const ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland_display);

    // Stays empty when no ClipboardError is thrown, which matches the rows whose want_error is
    // empty.
    std::string error;
    try {
      copy_file_to_clipboard(file);
    } catch (const ClipboardError& e) {
      error = e.what();
    }

    EXPECT_EQ(error, c.want_error);
    std::vector<std::string> started;
    for (const std::string tool : {"wl-copy", "xclip"})
      if (std::filesystem::exists(stubs.record_of(tool + ".args"))) started.push_back(tool);
    EXPECT_EQ(started, c.want_started);
    // On success, the last tool started received the absolute path as a URI; a.pdf needs no
    // encoding.
    if (c.want_error.empty()) {
      EXPECT_EQ(testing::read_file(stubs.record_of(started.back() + ".stdin")),
                "file://" + file.string() + "\r\n");
    }
  }
}

TEST(CopyFileToClipboard, RelativePathBecomesAnAbsoluteUri) {
  const TempDir dir;
  testing::write_file(dir / "a.pdf", "pdf");
  StubPrograms stubs(/*only_stubs=*/true);
  stubs.add_recorder("xclip", /*record_stdin=*/true);
  const ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  {
    // With the working folder set to dir for this block only, the relative name must still come
    // out prefixed by dir's absolute path.
    const testing::WorkingFolder inside(dir.path());
    copy_file_to_clipboard("a.pdf");
  }
  EXPECT_EQ(testing::read_file(stubs.record_of("xclip.stdin")),
            "file://" + dir.path().string() + "/a.pdf\r\n");
}
#endif

}  // namespace
}  // namespace kestrova::platform
