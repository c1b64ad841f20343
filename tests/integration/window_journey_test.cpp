// A new user's first steps in the desktop window, under Xvfb, with the fake
// model server as the bundled one and the real sidecar: onboarding in
// French, an archive from a built-in template, a PDF dropped on the window
// and processed until it is indexed, and the PDF in the document viewer.
// Each run of the window is driven from inside the page through the
// window's own channel (window.__KESTROVA__: commands and shell events) and
// leaves a snapshot in <build>/window-journey/ for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/document_fixtures.h"
#include "support/build_paths.h"
#include "support/service_fakes.h"
#include "support/temp_dir.h"
#include "support/window_run.h"
#include "utils/json_columns.h"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// Helpers every step's probe starts with: waiting for what the page shows
// (bounded, so a step that never comes fails with its name), and buttons by label.
constexpr std::string_view kProbeHelpers = R"js(
  const k = window.__KESTROVA__;
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  const until = async (found, what) => {
    for (let i = 0; i < 3600; ++i) {
      const value = await found();
      if (value) return value;
      await pause(50);
    }
    throw new Error("never came: " + what);
  };
  const text = () => document.body.innerText;
  const button = (label) =>
    [...document.querySelectorAll("button")].find((b) => b.innerText.trim().startsWith(label));
  // A cancelled animation's promise rejects: cancelled is settled too.
  const settled = () =>
    Promise.all(document.getAnimations().map((a) => a.finished.catch(() => null)));
)js";

// What the fake model server answers every chat: the classification and the summary.
constexpr std::string_view kModelAnswer =
    R"({"document_type":"passport","tags":["passport","Dupont"],"summary":"Passport of Marie Dupont."})";

class WindowJourney : public ::testing::Test {
 protected:
  WindowJourney() {
    fs::create_directories(resources);
    fs::create_directories(storage);
    fs::create_directories(shots);
    fs::create_directories(passport.parent_path());
    testing::install_fake_ollama(resources, Json{{"reply", kModelAnswer}}.dump());
    fs::create_symlink(testing::sidecar_program(), resources / "kestrova-sidecar");
    testing::write_pdf(passport, {{.lines = {"PASSPORT", "Surname: DUPONT", "Given names: Marie",
                                             "Date of expiry: 2031-05-14"}}});
  }

  // Runs the window once with `probe` after the helpers; answers the probe's
  // result and leaves the snapshot `<shots>/<name>.png`.
  Json step(const std::string& name, const std::string& probe) {
    const fs::path shot = shots / (name + ".png");
    fs::remove(shot);
    const auto run = testing::run_window(home.path(), std::string(kProbeHelpers) + probe, shot,
                                         {{"KESTROVA_RESOURCE_DIR", resources.string()}});
    EXPECT_EQ(run.probes.size(), 1u) << run.output.stdout_bytes << run.output.stderr_bytes;
    EXPECT_TRUE(fs::is_regular_file(shot)) << name << ": no snapshot";
    if (run.probes.size() != 1) return nullptr;
    return run.probes[0];
  }

  testing::TempDir home;
  const fs::path resources = home / "res";
  const fs::path storage = home / "Mes documents";
  const fs::path passport = home / "scans" / "Passeport Dupont.pdf";
  const fs::path shots = testing::build_dir() / "window-journey";
};

TEST_F(WindowJourney, OnboardingInFrenchThenAFileProcessedAndViewed) {
  testing::require_xvfb();

  // The language and welcome steps by their buttons. The storage step's
  // folder picker is a native dialog no script reaches, so the folder it
  // would answer is set through the channel, which ends the onboarding.
  const Json onboarding = step("1-onboarding-fr", R"js(
    await until(() => button("Français"), "the language step");
    button("Français").click();
    await until(() => button("Commencer"), "the welcome step in French");
    button("Commencer").click();
    await until(() => text().includes("Choisissez un dossier de stockage"), "the storage step");
    await settled();
    await k.invoke("set_storage_root", { path: )js" + Json(storage.string()).dump() +
                                                      R"js( });
    await k.invoke("update_setting", { key: "onboarding_complete", value: "true" });
    return { text: text(), settings: await k.invoke("get_settings") };)js");
  ASSERT_TRUE(onboarding.is_object()) << onboarding;
  EXPECT_NE(onboarding["text"].get<std::string>().find("Choisissez un dossier de stockage"),
            std::string::npos);
  EXPECT_EQ(onboarding["settings"]["language"], "fr");

  // An archive from a built-in template, then the PDF dropped on the window:
  // the page saves it to the inbox, extracts its text through the sidecar and
  // has the model classify it.
  const Json inbox = step("2-inbox-indexed", R"js(
    await until(() => document.querySelector("nav"), "the frame");
    const archive = await k.invoke("create_archive", {
      payload: { name: "Famille Dupont", type: "person", templateId: "immigration-client" },
    });
    k.emit("kestrova://drag-drop", { paths: [)js" +
                                                 Json(passport.string()).dump() +
                                                 R"js(], position: { x: 640, y: 400 } });
    const doc = await until(async () =>
      (await k.invoke("list_inbox_documents", {})).find((d) => d.filename === "Passeport Dupont.pdf"),
      "the dropped file in the inbox");
    const job = await until(async () =>
      (await k.invoke("list_processing_jobs", {})).find((j) =>
        j.documentId === doc.id && ["succeeded", "failed", "cancelled"].includes(j.status)),
      "the end of the file's processing");
    await until(() => location.pathname === "/inbox" && text().includes("Indexé"),
                "the inbox showing the file indexed");
    await settled();
    return { archive, job, doc: await k.invoke("get_document", { id: doc.id }), text: text() };)js");
  ASSERT_TRUE(inbox.is_object()) << inbox;
  EXPECT_EQ(inbox["archive"]["templateId"], "immigration-client");
  EXPECT_EQ(inbox["job"]["status"], "succeeded") << inbox["job"];
  EXPECT_EQ(inbox["doc"]["ocrStatus"], "done");
  EXPECT_NE(inbox["doc"]["ocrText"].get<std::string>().find("DUPONT"), std::string::npos);
  EXPECT_EQ(inbox["doc"]["documentType"], "passport");
  EXPECT_NE(inbox["text"].get<std::string>().find("Passeport Dupont.pdf"), std::string::npos);

  // Filed into the archive, then opened in the viewer.
  const std::string archive_id = inbox["archive"]["id"];
  const std::string document_id = inbox["doc"]["id"];
  const Json viewer = step(
      "3-viewer", R"js(
    await until(() => document.querySelector("nav"), "the frame");
    await k.invoke("assign_inbox_document", { documentId: )js" +
                      Json(document_id).dump() + R"js(, archiveId: )js" + Json(archive_id).dump() +
                      R"js(, storageRoot: )js" + Json(storage.string()).dump() + R"js( });
    const entry = { usr: null, key: "probe", idx: 1 };
    history.pushState(entry, "", "/archives/" + )js" +
                      Json(archive_id).dump() + R"js( + "?doc=" + )js" + Json(document_id).dump() +
                      R"js();
    dispatchEvent(new PopStateEvent("popstate", { state: entry }));
    await until(() => document.querySelector('[data-rendered-page="1"]'), "the PDF page drawn");
    await settled();
    return { text: document.querySelector(".textLayer")?.textContent ?? "", page: text() };)js");
  ASSERT_TRUE(viewer.is_object()) << viewer;
  EXPECT_NE(viewer["text"].get<std::string>().find("DUPONT"), std::string::npos) << viewer;
  EXPECT_NE(viewer["page"].get<std::string>().find("Famille Dupont"), std::string::npos);
}

}  // namespace
}  // namespace kestrova
