// The native dialogs of the window, as the display shows them: a dialog the
// page gives no title of its own is titled in the page's language, and the
// message of a start refused for a library in use closes on a signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>

#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "support/build_paths.h"
#include "support/program_environment.h"
#include "support/server_process.h"
#include "support/service_fakes.h"
#include "support/temp_dir.h"
#include "support/window_run.h"
#include "utils/json_columns.h"

// Last: Xlib defines short macros (None, Status, Bool) that other headers use as names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// How long a window may take to start and open its dialog on a busy machine.
constexpr auto kWindowStart = std::chrono::seconds(180);

struct TopWindow {
  ::Window id;
  std::string title;
};

std::string utf8_title(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count, &left,
                         &data) != Success ||
      !data)
    return {};
  std::string title(reinterpret_cast<const char*>(data), count);
  XFree(data);
  return title;
}

bool shown(Display* display, ::Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// The titled windows shown directly under the root of `display`: without a
// window manager, every top-level window is one of them.
std::vector<TopWindow> top_windows(Display* display) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  std::vector<TopWindow> found;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return found;
  for (unsigned int i = 0; i < count; ++i)
    if (auto title = utf8_title(display, children[i]);
        !title.empty() && shown(display, children[i]))
      found.push_back({children[i], std::move(title)});
  if (children) XFree(children);
  return found;
}

// The process that shows `window`, as its toolkit recorded it.
std::optional<pid_t> window_pid(Display* display, ::Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  const Atom pid = XInternAtom(display, "_NET_WM_PID", False);
  if (XGetWindowProperty(display, window, pid, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                         &left, &data) != Success ||
      !data)
    return std::nullopt;
  std::optional<pid_t> found;
  if (count == 1 && format == 32) found = static_cast<pid_t>(*reinterpret_cast<long*>(data));
  XFree(data);
  return found;
}

// What a window manager sends when the user closes a window.
void ask_to_close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

TEST(WindowDialogs, TheBackupFolderPickerIsTitledInThePagesLanguage) {
  testing::require_xvfb();
  testing::TempDir home;
  const fs::path storage = home / "storage";
  fs::create_directories(storage);
  const auto onboarded = testing::run_window(home.path(), R"js(
    const k = window.__KESTROVA__;
    await k.invoke("set_storage_root", { path: )js" + Json(storage.string()).dump() +
                                                              R"js( });
    await k.invoke("update_setting", { key: "onboarding_complete", value: "true" });
    await k.invoke("update_setting", { key: "language", value: "fr" });
    return "onboarded";)js");
  ASSERT_EQ(onboarded.probes, std::vector<Json>{"onboarded"}) << onboarded.output.stderr_bytes;

  // The page opens the picker from the backup section's button, then waits
  // until the test has seen the dialog (the gate) before the window closes.
  const fs::path gate = home / "storage" / "dialog-seen";
  const std::string display = testing::unused_display_number();
  auto run = std::async(std::launch::async, [&] {
    return testing::run_window(home.path(),
                               R"js(
    const pause = (ms) => new Promise((r) => setTimeout(r, ms));
    const button = (label) =>
      [...document.querySelectorAll("button, [role=tab]")].find((b) => b.innerText.trim().startsWith(label));
    for (let i = 0; i < 2400 && !document.querySelector("nav"); ++i) await pause(50);
    const entry = { usr: null, key: "probe", idx: 1 };
    history.pushState(entry, "", "/settings");
    dispatchEvent(new PopStateEvent("popstate", { state: entry }));
    for (let i = 0; i < 2400 && !button("Créer une sauvegarde"); ++i) {
      button("Sauvegarde")?.click();
      await pause(50);
    }
    button("Créer une sauvegarde").click();
    const gate = "asset://localhost/" + encodeURIComponent()js" +
                                   Json(gate.string()).dump() + R"js();
    for (let i = 0; i < 3600; ++i) {
      if (await fetch(gate).then((r) => r.ok, () => false)) return "seen";
      await pause(50);
    }
    return "the test never saw the dialog";)js",
                               std::nullopt, {}, display);
  });

  // Windows come and go while the tree is read: a request about one already
  // gone fails, and the default handler would end the test for it.
  const auto previous_handler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Display* x = nullptr;
  std::vector<TopWindow> windows;
  const auto picker = [&]() -> std::optional<TopWindow> {
    for (const auto& w : windows)
      if (w.title != "Kestrova") return w;
    return std::nullopt;
  };
  testing::eventually(
      [&] {
        if (!x) x = XOpenDisplay((":" + display).c_str());
        if (x) windows = top_windows(x);
        return picker().has_value();
      },
      kWindowStart);
  ASSERT_TRUE(x) << "display :" << display << " never opened";
  const auto dialog = picker();
  ASSERT_TRUE(dialog) << "no dialog appeared";
  EXPECT_EQ(dialog->title, "Choisir un dossier");
  ask_to_close(x, dialog->id);
  XCloseDisplay(x);
  XSetErrorHandler(previous_handler);
  testing::write_file(gate, "seen");

  const auto closed = run.get();
  EXPECT_EQ(closed.probes, std::vector<Json>{"seen"})
      << closed.output.stdout_bytes << closed.output.stderr_bytes;
}

// Sends keys to `window` on `display` as a person at the keyboard would, once
// a window manager gave it the focus: xdotool's `key` and `type` steps.
void press(const std::string& display, ::Window window,
           const std::vector<std::vector<std::string>>& steps) {
  const platform::Environment env{{"DISPLAY", ":" + display}};
  const auto run = [&](std::vector<std::string> argv) {
    argv.insert(argv.begin(), "xdotool");
    const auto done = platform::run_captured(argv, {.env = env});
    EXPECT_TRUE(done.status.success()) << done.stderr_bytes;
  };
  run({"windowfocus", "--sync", std::to_string(window)});
  for (const auto& step : steps) run(step);
}

// Each folder chooser opens in a folder (the one asked for, else the home
// folder), so Enter chooses that folder, and a path typed after Ctrl+L is
// the folder chosen: a backup folder, not its only subfolder "files", which
// GTK would fill in. Enter closes each without a CRITICAL.
TEST(WindowDialogs, AFolderChooserOpensInAFolderAndTakesTheFolderTyped) {
  testing::require_xvfb();
  testing::TempDir home;
  const fs::path start = home / "Documents";
  const fs::path backup = home / "backups" / "weekly";
  fs::create_directories(start / "Letters");
  fs::create_directories(backup / "files");
  testing::write_file(backup / "manifest.json", "{}");
  struct Case {
    std::string title;
    std::optional<fs::path> default_path;
    std::vector<std::vector<std::string>> keys;
    fs::path want;
  };
  const std::vector<Case> cases = {
      {"Enter at once", start, {{"key", "Return"}}, start},
      {"A relative path",
       std::nullopt,
       {{"key", "ctrl+l"}, {"type", "backups/weekly/"}, {"key", "Return"}},
       backup},
      {"A whole path",
       std::nullopt,
       {{"key", "ctrl+l"}, {"type", backup.string()}, {"key", "Return"}},
       backup},
  };
  std::string probe = "const answers = [];\n";
  for (const auto& c : cases) {
    Json options{{"directory", true}, {"title", c.title}};
    if (c.default_path) options["defaultPath"] = c.default_path->string();
    probe += "answers.push(await window.__KESTROVA__.invoke(\"plugin:dialog|open\", { options: " +
             options.dump() + " }));\n";
  }
  probe += "return answers;";

  const std::string display = testing::unused_display_number();
  auto run = std::async(std::launch::async, [&] {
    return testing::run_window(home.path(), probe, std::nullopt, {}, display);
  });
  const auto previous_handler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  Display* x = nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    std::optional<TopWindow> chooser;
    testing::eventually(
        [&] {
          if (!x) x = XOpenDisplay((":" + display).c_str());
          if (x)
            for (const auto& w : top_windows(x))
              if (w.title == c.title) chooser = w;
          return chooser.has_value();
        },
        kWindowStart);
    if (!chooser) {
      ADD_FAILURE() << "the chooser never appeared";
      break;
    }
    press(display, chooser->id, c.keys);
  }
  if (x) XCloseDisplay(x);
  XSetErrorHandler(previous_handler);

  const auto closed = run.get();
  Json want = Json::array();
  for (const auto& c : cases) want.push_back(c.want.string());
  EXPECT_EQ(closed.probes, std::vector<Json>{want})
      << closed.output.stdout_bytes << closed.output.stderr_bytes;
}

// The exit status of a start refused because another program has the library.
constexpr int kExitFolderInUse = 3;

// A second start on a library in use shows why it stops and waits for the
// user; a logout, `kill`, `timeout` or Ctrl+C closes that message as its
// button does, and the start ends as refused.
TEST(WindowDialogs, TheMessageOfARefusedStartClosesOnSigtermAndSigint) {
  testing::require_xvfb();
  testing::TempDir home;
  const testing::ServeProcess first(home.path());
  auto env = testing::program_environment(home.path());
  env["XDG_DATA_HOME"] = home.path().string();
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string display = testing::unused_display_number();
    auto second = std::async(std::launch::async, [&] {
      return platform::run_captured(
          {"timeout", "--kill-after=10", "240", "xvfb-run", "-a", "-n", display, "-s",
           "-screen 0 1024x768x24 -ac", testing::kestrova_program().string()},
          {.env = env});
    });

    const auto previous_handler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Display* x = nullptr;
    std::optional<pid_t> shown_by;
    testing::eventually(
        [&] {
          if (!x) x = XOpenDisplay((":" + display).c_str());
          if (!x) return false;
          for (const auto& w : top_windows(x))
            if (w.title == "Kestrova") shown_by = window_pid(x, w.id);
          return shown_by.has_value();
        },
        kWindowStart);
    if (x) XCloseDisplay(x);
    XSetErrorHandler(previous_handler);
    ASSERT_TRUE(shown_by) << "no message appeared on display :" << display;

    kill(*shown_by, signal);
    if (second.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      kill(*shown_by, SIGKILL);
      ADD_FAILURE() << "the message stayed open 60 s after the signal";
    }
    const auto refused = second.get();
    EXPECT_EQ(refused.status.code, kExitFolderInUse) << refused.stderr_bytes;
    EXPECT_NE(refused.stderr_bytes.find("Kestrova is already running (process " +
                                        std::to_string(first.pid()) + ")"),
              std::string::npos)
        << refused.stderr_bytes;
  }
}

}  // namespace
}  // namespace kestrova
