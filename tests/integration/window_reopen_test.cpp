// Closing the window while a scan is still being read, then starting Kestrova
// again at once, as a user who closed it by mistake does: the first program
// lets go promptly, the second waits for it and opens on the home page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/build_paths.h"
#include "support/document_fixtures.h"
#include "support/service_fakes.h"
#include "support/temp_dir.h"
#include "support/window_run.h"
#include "utils/json_columns.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// How long a window may take to start and do its first steps on a busy machine.
constexpr auto kWindowStart = std::chrono::seconds(180);

std::string file_text(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A scan long enough that reading it outlasts the close by far.
std::vector<testing::PdfPage> long_scan() {
  std::vector<testing::PdfPage> pages;
  for (int i = 1; i <= 40; ++i)
    pages.push_back({.lines = {"LEASE, PAGE " + std::to_string(i), "Flat 4, rue Haute",
                               "The tenant pays the rent on the first day of each month."},
                     .scanned = true});
  return pages;
}

class WindowReopen : public ::testing::Test {
 protected:
  WindowReopen() {
    fs::create_directories(storage);
    fs::create_directories(scan.parent_path());
    testing::write_pdf(scan, long_scan());
  }

  testing::WindowRun run(const std::string& probe) {
    return testing::run_window(home.path(), std::string(kHelpers) + probe);
  }

  static constexpr std::string_view kHelpers = R"js(
    const k = window.__KESTROVA__;
    const until = async (found, what) => {
      for (let i = 0; i < 2400; ++i) {
        const value = await found();
        if (value) return value;
        await new Promise((r) => setTimeout(r, 50));
      }
      throw new Error("never came: " + what);
    };
  )js";

  testing::TempDir home;
  const fs::path storage = home / "storage";
  const fs::path scan = home / "scans" / "lease.pdf";
  // Where a running program names itself, and marks that it is ending.
  const fs::path holder_file = home / "data" / "com.kestrova.app" / "kestrova.holder";
};

TEST_F(WindowReopen, AStartRightAfterACloseDuringALongReadOpensOnTheHomePage) {
  testing::require_xvfb();
  const auto onboarded = run(R"js(
    await k.invoke("set_storage_root", { path: )js" +
                             Json(storage.string()).dump() +
                             R"js( });
    await k.invoke("update_setting", { key: "onboarding_complete", value: "true" });
    return "onboarded";)js");
  ASSERT_EQ(onboarded.probes, std::vector<Json>{"onboarded"}) << onboarded.output.stderr_bytes;
  // That run let go of the folder: the mark below can only be the next run's.
  ASSERT_FALSE(fs::exists(holder_file));

  // The scan dropped on the window goes to the inbox and is read; the window
  // closes as soon as its reading has begun.
  auto first = std::async(std::launch::async, [&] {
    return run(R"js(
    await until(() => document.querySelector("nav"), "the frame");
    k.emit("kestrova://drag-drop", { paths: [)js" +
               Json(scan.string()).dump() + R"js(], position: { x: 640, y: 400 } });
    const job = await until(async () =>
      (await k.invoke("list_processing_jobs", {})).find((j) => j.status === "running"),
      "the scan being read");
    return job.status;)js");
  });
  // The window is gone once the program says it is ending; a start now must open.
  ASSERT_TRUE(testing::eventually(
      [&] { return file_text(holder_file).find("state=ending") != std::string::npos; },
      kWindowStart))
      << "the first program never said it was ending: " << file_text(holder_file);
  const auto second = run(R"js(
    await until(() => document.querySelector("nav"), "the frame");
    return { path: location.pathname, text: document.body.innerText };)js");

  const auto closed = first.get();
  ASSERT_EQ(closed.probes, std::vector<Json>{"running"})
      << closed.output.stdout_bytes << closed.output.stderr_bytes;
  EXPECT_NE(closed.output.stderr_bytes.find("abandoned"), std::string::npos)
      << closed.output.stderr_bytes;

  ASSERT_TRUE(second.output.status.success()) << second.output.stderr_bytes;
  ASSERT_EQ(second.probes.size(), 1u) << second.output.stdout_bytes << second.output.stderr_bytes;
  const Json& home_page = second.probes[0];
  EXPECT_EQ(home_page["path"], "/");
  const std::string text = home_page["text"];
  EXPECT_EQ(text.find("Page not found"), std::string::npos) << text;
  EXPECT_NE(text.find("Workbench"), std::string::npos) << text;
}

}  // namespace
}  // namespace kestrova
