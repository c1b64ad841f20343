// A walk through every page of a small library, with the console and the
// network watched: normal use sends no call that fails, apart from the model
// check while no model server answers, and writes no error to the console.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { fileDocument, readyLibrary } from "./support/library.mjs";
import { visit } from "./support/navigation.mjs";
import { newSession } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

const SETTLE_BOUND_MS = 30_000;
// How the page learns that no model server answers.
const EXPECTED_FAILURE = "/ipc/check_ollama";

// What the bridge answers for a loopback fetch whose time limit ran out (on a
// slow machine a service answers late) or that the page itself cancelled (its
// own limit came first): neither is a call the page made wrongly.
const CUT_SHORT_FETCH =
  /^(.* timed out after \d+ milliseconds.*|request cancelled)$/;

// The error text of a failed call's answer: a JSON string.
function answerText(body) {
  try {
    return String(JSON.parse(body));
  } catch {
    return body;
  }
}

// Records every call the page makes and each one that fails, and every
// error written to the console. A call that the page's own navigation cut
// short (a reload drops what the old document had in flight) is no failure.
function watch(page) {
  const pending = new Set();
  const failures = [];
  // The main frame's navigations begun so far, and for each call, how many
  // had begun when it was made.
  let navigations = 0;
  const madeAfter = new WeakMap();
  page.on("request", (request) => {
    if (request.isNavigationRequest() && request.frame() === page.mainFrame())
      navigations += 1;
    madeAfter.set(request, navigations);
    pending.add(request);
  });
  page.on("requestfinished", async (request) => {
    const response = await request.response();
    const path = decodeURIComponent(new URL(request.url()).pathname);
    if (response && response.status() >= 400 && path !== EXPECTED_FAILURE) {
      const text = answerText(await response.text().catch(() => ""));
      if (!CUT_SHORT_FETCH.test(text))
        failures.push(`${response.status()} ${path}: ${text}`);
    }
    pending.delete(request);
  });
  page.on("requestfailed", (request) => {
    // A stream closed by a reload is no failure of the page.
    const cutByNavigation =
      request.failure()?.errorText === "net::ERR_ABORTED" &&
      madeAfter.get(request) < navigations;
    if (!request.url().endsWith("/events") && !cutByNavigation)
      failures.push(`failed ${request.url()} ${request.failure()?.errorText}`);
    pending.delete(request);
  });
  page.on("console", (message) => {
    if (message.type() !== "error") return;
    const text = message.text();
    // Chromium reports each failed response once more on the console.
    if (text.startsWith("Failed to load resource")) return;
    failures.push(`console: ${text}`);
  });
  // Resolves once every call made so far has its answer: looks again at each
  // answer that comes, and at least every second.
  const settled = async () => {
    const deadline = Date.now() + SETTLE_BOUND_MS;
    const calls = () =>
      [...pending].filter((r) => !r.url().endsWith("/events"));
    while (calls().length > 0) {
      assert.ok(Date.now() < deadline, `no answer to ${calls()[0]?.url()}`);
      await page
        .waitForEvent("requestfinished", { timeout: 1_000 })
        .catch(() => undefined);
    }
  };
  return { failures, settled };
}

test("a walk through every page fails no call and writes no console error", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  const storage = await readyLibrary(kestrova, home);
  const archive = await kestrova.invoke("create_archive", {
    payload: { name: "Acme Logistics", type: "company" },
  });
  await fileDocument(kestrova, {
    home,
    storage,
    archiveId: archive.id,
    name: "invoice.pdf",
    text: "Invoice from Acme",
  });

  let failures;
  let settled;
  const { page } = await session.open({
    // The clock is faked from the first script on, so that the start-up
    // update check can be brought forward.
    prepare: async (page) => {
      await page.clock.install();
      ({ failures, settled } = watch(page));
    },
  });
  await page.locator("aside").waitFor();
  // Once nothing is in flight, no call's own time limit runs out early.
  await settled();
  await page.clock.fastForward(10_000);
  await settled();

  const paths = [
    "/",
    "/archives",
    `/archives/${archive.id}`,
    `/archives/${archive.id}?tab=overview`,
    "/inbox",
    "/search?q=Acme",
    "/timeline",
    "/graph",
    "/reminders",
    "/insights",
    "/reports",
    "/processing",
    "/trash",
    "/settings",
  ];
  for (const path of paths) {
    await visit(page, path);
    await page.locator("main").waitFor();
    await settled();
  }
  // Path prompts: a browser shows no native file dialog, so it is not asked.
  page.on("dialog", (prompt) => prompt.dismiss());
  await page.getByRole("button", { name: "Add", exact: true }).click();
  await page.getByRole("menuitem", { name: "Upload files" }).click();
  await settled();
  for (const tab of ["General", "Backup"]) {
    await visit(page, "/settings");
    await page.getByRole("tab", { name: tab }).click();
    await settled();
  }
  await page.getByRole("button", { name: "Create backup" }).last().click();
  await settled();
  await visit(page, "/settings");
  await page.getByRole("tab", { name: "General" }).click();
  await page.getByRole("button", { name: "Check for updates" }).click();
  await page
    .getByRole("dialog", { name: "Could not check for updates" })
    .waitFor();
  await page.keyboard.press("Escape");
  await settled();
  assert.deepEqual(failures, []);
});
