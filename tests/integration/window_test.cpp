// The desktop window as a user's display shows it: the real program under
// Xvfb, driven by its test hooks (a probe script run in the page once it has
// loaded, and a snapshot of the page). WebKitGTK keeps its sandbox here: as
// root on Debian 12 its bubblewrap sandbox starts under Xvfb. On a machine
// without user namespaces, WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1 in the
// test's environment is what lets the web process start.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/window_run.h"
#include "utils/json_columns.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::require_xvfb;
using testing::run_window;

// Waits, in the page, until a new library's first onboarding step is drawn
// and its entrance animation has ended.
constexpr std::string_view kWaitForPage = R"js(
  for (let i = 0; i < 400 && !document.body.innerText.includes("Choose your language"); ++i)
    await new Promise((r) => setTimeout(r, 25));
  await Promise.all(document.getAnimations().map((a) => a.finished));
)js";

// Runs the window once in a fresh home: the probe waits for the first onboarding step, then
// answers the page's inner size, the size the window plugin reports, the title and the visible
// text, while the run leaves a snapshot at `shot`. The test then checks the snapshot's pixels.
TEST(Window, OpensAtItsSizeAndShowsThePage) {
  require_xvfb();
  testing::TempDir home;
  const fs::path shot = home / "window.png";
  const auto run = run_window(home.path(), std::string(kWaitForPage) + R"js(
    const size = await window.__KESTROVA__.invoke("plugin:window|inner_size");
    return { inner: [innerWidth, innerHeight], size, title: document.title,
             text: document.body.innerText };)js",
                              shot);
  ASSERT_TRUE(run.output.status.success()) << run.output.stderr_bytes;
  // Each load of the page answers one probe result, so a single run must give exactly one.
  ASSERT_EQ(run.probes.size(), 1u) << run.output.stdout_bytes << run.output.stderr_bytes;
  const Json& page = run.probes[0];
  // The page's own viewport and the window plugin's inner size must both be 1280 by 800.
  EXPECT_EQ(page["inner"], Json::parse("[1280, 800]"));
  EXPECT_EQ(page["size"], Json::parse(R"({"width": 1280, "height": 800})"));
  EXPECT_EQ(page["title"], "Kestrova");
  const std::string text = page["text"];
  // The language step must show its heading and each of the three language buttons, including the
  // non-Latin label.
  for (const char* shown : {"Choose your language", "English", "Français", "中文"}) {
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " not in: " << text;
  }

  GError* error = nullptr;
  // On failure this returns null and fills `error`, whose message is printed; with no error set,
  // the snapshot is missing.
  GdkPixbuf* image = gdk_pixbuf_new_from_file(shot.c_str(), &error);
  ASSERT_TRUE(image) << (error ? error->message : "no snapshot");
  EXPECT_EQ(gdk_pixbuf_get_width(image), 1280);
  EXPECT_EQ(gdk_pixbuf_get_height(image), 800);
  // The page's light background surrounds the white onboarding card: the
  // snapshot is of the page, not of an empty or error view.
  size_t background = 0, card = 0;
  // Rows are addressed by the rowstride, which can be wider than width times channels, so a pixel
  // sits at `y * stride + x * channels`.
  const int channels = gdk_pixbuf_get_n_channels(image), stride = gdk_pixbuf_get_rowstride(image);
  const guchar* pixels = gdk_pixbuf_get_pixels(image);
  for (int y = 0; y < 800; ++y) {
    for (int x = 0; x < 1280; ++x) {
      const guchar* p = pixels + y * stride + x * channels;
      const auto near = [p](int r, int g, int b) {
        // A channel matches when it is within 5 of the target, since the comparison is strict `<
        // 6`.
        return std::abs(p[0] - r) < 6 && std::abs(p[1] - g) < 6 && std::abs(p[2] - b) < 6;
      };
      // The two colours never count the same pixel: 255 minus 249 is 6, which fails the `< 6`
      // test, so a white pixel is never background.
      background += near(249, 248, 246);
      card += near(255, 255, 255);
    }
  }
  // Freed before the checks below, which no longer read `pixels`.
  g_object_unref(image);
  // Of 1,024,000 pixels, background must exceed 512,000 and white card 51,200.
  EXPECT_GT(background, 1280u * 800u / 2);
  EXPECT_GT(card, 1280u * 800u / 20);
}

// Writes one file inside the app data folder and one outside it, then has the probe try each
// action in turn; `t` stores each result, or "refused: " plus the error, under its name.
TEST(Window, AnswersThePageUnderItsCapabilityAndPolicy) {
  require_xvfb();
  testing::TempDir home;
  testing::write_file(home / "data" / "com.kestrova.app" / "shown.txt", "from the app folder");
  testing::write_file(home / "private.txt", "the user's other file");
  const auto run = run_window(home.path(), R"js(
    const k = window.__KESTROVA__;
    const r = {};
    const t = async (name, f) => { try { r[name] = await f(); } catch (e) { r[name] = "refused: " + e; } };
    const file = (path) => fetch("asset://localhost/" + encodeURIComponent(path)).then((x) => x.text());
    await t("command", async () => (await k.invoke("get_settings")).active_model);
    await t("unknown", () => k.invoke("no_such_command"));
    await t("restartGranted", () => k.invoke("plugin:app|identifier"));
    await t("exit", () => k.invoke("plugin:process|exit"));
    await t("resize", () => k.invoke("plugin:window|set_size", { value: { width: 10, height: 10 } }));
    await t("menu", () => k.invoke("plugin:menu|new"));
    const appData = await k.invoke("plugin:path|resolve_directory", { directory: 14 });
    await t("appFile", () => file(appData + "/shown.txt"));
    await t("otherFile", () => file(appData + "/../../private.txt"));
    await t("eval", () => eval("1 + 1"));
    await t("inline", async () => {
      const s = document.createElement("script");
      s.textContent = "window.__inline = 1";
      document.head.append(s);
      await new Promise((res) => setTimeout(res, 100));
      return window.__inline ?? "did not run";
    });
    await t("popup", () => String(window.open("https://example.invalid/")));
    await t("navigate", async () => {
      location.href = "https://example.invalid/";
      await new Promise((res) => setTimeout(res, 300));
      return location.href;
    });
    return r;)js");
  ASSERT_TRUE(run.output.status.success()) << run.output.stderr_bytes;
  ASSERT_EQ(run.probes.size(), 1u) << run.output.stdout_bytes << run.output.stderr_bytes;
  const Json& r = run.probes[0];
  // The default active model comes back through an ordinary command.
  EXPECT_EQ(r["command"], "qwen3:8b");
  EXPECT_EQ(r["unknown"], "refused: command no_such_command not found");
  // The app identifier call is granted while exit, resize and menu creation are each refused with
  // their own message.
  EXPECT_EQ(r["restartGranted"], "com.kestrova.app");
  EXPECT_EQ(r["exit"], "refused: plugin:process|exit not allowed");
  EXPECT_EQ(r["resize"], "refused: plugin:window|set_size not allowed");
  EXPECT_EQ(r["menu"], "refused: plugin:menu|new is not available in Kestrova");
  EXPECT_EQ(r["appFile"], "from the app folder");
  // Climbing out of the app folder with `..` makes the asset fetch fail, whereas the file inside
  // it is served.
  EXPECT_EQ(r["otherFile"], "refused: TypeError: Load failed");
  // Only the error's kind is checked, not its message.
  EXPECT_TRUE(r["eval"].get<std::string>().starts_with("refused: EvalError")) << r["eval"];
  EXPECT_EQ(r["inline"], "did not run");
  EXPECT_EQ(r["popup"], "null");
  // Navigation away leaves the page on its own origin, and the shell logs the refused open on
  // stderr.
  EXPECT_EQ(r["navigate"], "kestrova://app/");
  EXPECT_NE(run.output.stderr_bytes.find("[shell] refused to open https://example.invalid/"),
            std::string::npos);
}

// The first run leaves a mark in the library, then restarts; the second finds it.
void expect_restart_as_a_new_run() {
  // A fresh home, so the first load of the page finds no `probe_restarted` setting.
  testing::TempDir home;
  // The probe runs on each load: the first load sets the mark and asks for a restart, the load
  // after the restart finds the mark and answers "restarted". Every load's answer is collected in
  // `run.probes`.
  const auto run = run_window(home.path(), R"js(
    const k = window.__KESTROVA__;
    const settings = await k.invoke("get_settings");
    if (settings.probe_restarted) return "restarted";
    await k.invoke("update_setting", { key: "probe_restarted", value: "yes" });
    await k.invoke("plugin:process|restart");
    return "still running";)js");
  ASSERT_TRUE(run.output.status.success()) << run.output.stderr_bytes;
  ASSERT_FALSE(run.probes.empty()) << run.output.stdout_bytes << run.output.stderr_bytes;
  EXPECT_EQ(run.probes.back(), "restarted");
  // "still running" would mean the restart call returned to the old page and the probe went on.
  for (const auto& probe : run.probes) EXPECT_NE(probe, "still running");
}

TEST(Window, RestartsAsANewRunOfTheSameProcess) {
  require_xvfb();
  expect_restart_as_a_new_run();
}

// Busy loops on every processor while the restart runs, as a whole suite run
// in parallel on a small machine makes it.
TEST(Window, RestartsUnderAParallelLoad) {
  require_xvfb();
  // Read by every load thread; set once when the test ends.
  std::atomic<bool> done = false;
  std::vector<std::jthread> load;
  // Declared after the loops, so they are told to end before they are joined.
  struct EndLoad {
    std::atomic<bool>& done;
    // Runs on any way out of the test body, including a failed assertion, so the joins in `load`'s
    // destructor never wait forever.
    ~EndLoad() { done = true; }
  } end_load{done};
  // At least two loops even when `hardware_concurrency` answers 0 or 1.
  for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
    load.emplace_back([&done] {
      // The volatile counter keeps the loop from being optimised away; a relaxed load is enough
      // because only the flag's eventual change matters.
      for (volatile uint64_t spins = 0; !done.load(std::memory_order_relaxed);) spins = spins + 1;
    });
  expect_restart_as_a_new_run();
}

// The first run prepares a library with a PDF in an archive and
// answers where it is; the second opens it in the document viewer.
constexpr std::string_view kLeasePdf =
    "%PDF-1.4\n"
    "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
    "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
    "/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>\nendobj\n"
    "4 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n"
    "5 0 obj\n<< /Length 57 >>\nstream\nBT /F1 24 Tf 72 700 Td (Lease of flat 4, rue Haute) Tj ET\n"
    "endstream\nendobj\n"
    "trailer\n<< /Root 1 0 R >>\n%%EOF\n";

// Two runs share one home: the first prepares the library and answers the archive and document
// ids, the second opens that document straight in the viewer.
TEST(Window, ShowsAStoredPdfInTheDocumentViewer) {
  require_xvfb();
  testing::TempDir home;
  // A one-page PDF whose only text is "Lease of flat 4, rue Haute", in Helvetica on a 612 by 792
  // page.
  testing::write_file(home / "scans" / "lease.pdf", std::string(kLeasePdf));
  const std::string storage = (home / "storage").string();
  fs::create_directories(storage);
  // Completes onboarding through the channel, so the next run opens on the app frame rather than
  // the language step.
  const auto prepared =
      run_window(home.path(), std::string(kWaitForPage) + R"js(
    const k = window.__KESTROVA__;
    await k.invoke("set_storage_root", { path: )js" +
                                  Json(storage).dump() + R"js( });
    await k.invoke("update_setting", { key: "onboarding_complete", value: "true" });
    const archive = await k.invoke("create_archive", { payload: { name: "Dupont", type: "person" } });
    const doc = await k.invoke("ingest_file", {
      payload: { archiveId: archive.id, sourcePath: )js" +
                                  Json((home / "scans" / "lease.pdf").string()).dump() + R"js( },
      storageRoot: )js" + Json(storage).dump() +
                                  R"js(,
    });
    return { archive: archive.id, doc: doc.id };)js");
  ASSERT_EQ(prepared.probes.size(), 1u)
      << prepared.output.stdout_bytes << prepared.output.stderr_bytes;
  // Copied out of the run's result, since its ids are spliced into the next probe.
  const Json where = prepared.probes[0];
  ASSERT_TRUE(where.is_object()) << where;

  const fs::path shot = home / "viewer.png";
  // Pushing the history entry and dispatching popstate moves the page to the document without a
  // reload. The waits are bounded loops that fall through rather than throw, at most 15 seconds
  // for the drawn page, so a failure still answers what was found.
  const auto run = run_window(home.path(),
                              R"js(
    const path = "/archives/" + )js" +
                                  Json(where["archive"]).dump() + R"js( + "?doc=" + )js" +
                                  Json(where["doc"]).dump() + R"js(;
    for (let i = 0; i < 400 && !document.querySelector("nav, aside"); ++i)
      await new Promise((r) => setTimeout(r, 25));
    const entry = { usr: null, key: "probe", idx: 1 };
    history.pushState(entry, "", path);
    dispatchEvent(new PopStateEvent("popstate", { state: entry }));
    let drawn = null;
    for (let i = 0; i < 600 && !drawn; ++i) {
      drawn = document.querySelector('[data-rendered-page="1"]');
      if (!drawn) await new Promise((r) => setTimeout(r, 25));
    }
    const canvas = document.querySelector('[data-testid="pdf-page"] canvas');
    const text = document.querySelector(".textLayer")?.textContent ?? "";
    return { drawn: Boolean(drawn), width: canvas?.width ?? 0, text,
             page: document.querySelector('[data-testid="page-count"]')?.textContent ?? "",
             failed: document.body.innerText.includes("Could not load PDF") };)js",
                              shot);
  ASSERT_EQ(run.probes.size(), 1u) << run.output.stdout_bytes << run.output.stderr_bytes;
  const Json& r = run.probes[0];
  // On failure, prints the whole result and the program's stderr.
  EXPECT_EQ(r["drawn"], true) << r << run.output.stderr_bytes;
  EXPECT_EQ(r["failed"], false);
  // A canvas wider than 200 pixels shows the page was drawn at a real size, not as an empty
  // placeholder.
  EXPECT_GT(r["width"].get<int>(), 200);
  // The page counter for this one-page file.
  EXPECT_EQ(r["page"], "1 of 1");
  // The text layer must carry the PDF's own text, read from its content stream.
  EXPECT_NE(r["text"].get<std::string>().find("Lease of flat 4"), std::string::npos) << r["text"];
}

}  // namespace
}  // namespace kestrova
