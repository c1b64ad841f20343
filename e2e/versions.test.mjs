// Versions of one file name: what replacing and restoring a version does to
// the reminders suggested from what each version says.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { setTimeout as pause } from "node:timers/promises";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { buildDir } from "./support/kestrova.mjs";
import { readyLibrary } from "./support/library.mjs";
import { visit } from "./support/navigation.mjs";
import { textPdf } from "./support/pdf.mjs";
import { newSession, screenshotBothSchemes } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

const NAME = "passport-dupont.pdf";
const TITLE = `Expiry - ${NAME}`;

// Polls `read` until `done` holds of its answer, within 90 s; answers it.
async function eventually(read, done, what) {
  const deadline = Date.now() + 90_000;
  for (;;) {
    const value = await read();
    if (done(value)) return value;
    if (Date.now() > deadline)
      assert.fail(`${what}: ${JSON.stringify(value, null, 1)}`);
    await pause(250);
  }
}

const openSuggestions = (kestrova) =>
  kestrova
    .invoke("list_reminders", {})
    .then((all) => all.filter((r) => r.isSuggested && r.title === TITLE));

test("a restored passport version replaces the suggestions of the versions before it with its own", async (t) => {
  assert.ok(
    existsSync(join(buildDir(), "kestrova-sidecar")),
    "build the kestrova-sidecar target: the expiry dates are read through it",
  );
  const session = await newSession(t, browser, {
    prepare: (home) =>
      writeFile(
        join(home, "res", "ollama.script.json"),
        JSON.stringify({
          reply: JSON.stringify({
            document_type: "passport",
            tags: [],
            summary: "A passport.",
          }),
        }),
      ),
  });
  const { kestrova, home } = session;
  await readyLibrary(kestrova, home, { active_model: "qwen3:8b" });
  const archive = await kestrova.invoke("create_archive", {
    payload: { name: "Marie Dupont", type: "person" },
  });
  const { page, errors } = await session.open();
  await visit(page, `/archives/${archive.id}`);
  await page.getByRole("heading", { name: "Marie Dupont" }).waitFor();

  // Three scans of the passport under one name, each read before the next.
  const versions = [];
  for (const expiry of ["2026-03-15", "2036-03-15", "2046-03-15"]) {
    const folder = join(home, "scans", expiry);
    await mkdir(folder, { recursive: true });
    const path = join(folder, NAME);
    await writeFile(
      path,
      textPdf(["PASSPORT", "Surname: DUPONT", `Date of expiry: ${expiry}`]),
      "latin1",
    );
    page.once("dialog", (dialog) => dialog.accept(path));
    await page.getByRole("button", { name: "Add files", exact: true }).click();
    const doc = await eventually(
      () => kestrova.invoke("list_documents", { archiveId: archive.id }),
      (docs) => docs[0]?.version === versions.length + 1,
      `version ${versions.length + 1} stored`,
    ).then(([current]) => current);
    await eventually(
      () => openSuggestions(kestrova),
      (open) => open.some((r) => r.documentId === doc.id),
      `the suggestion of version ${doc.version}`,
    );
    versions.push(doc);
  }
  // Each new version took the suggestion of the one it replaced.
  assert.deepEqual(
    (await openSuggestions(kestrova)).map((r) => [r.documentId, r.dueDate]),
    [[versions[2].id, "2046-03-15"]],
  );

  await visit(page, `/archives/${archive.id}?doc=${versions[2].id}`);
  const viewer = page.getByTestId("document-viewer");
  await viewer.getByRole("button", { name: /Version history/ }).click();
  await viewer
    .getByRole("listitem")
    .filter({ has: page.getByText("v1", { exact: true }) })
    .getByRole("button", { name: "Restore this version" })
    .click();
  await viewer.waitFor({ state: "detached" });
  const [restored] = await kestrova.invoke("list_documents", {
    archiveId: archive.id,
  });
  assert.equal(restored.version, 4);

  // The restored version carries the first one's date, and only it is suggested.
  const open = await eventually(
    () => openSuggestions(kestrova),
    (all) => all.some((r) => r.documentId === restored.id),
    "the suggestion of the restored version",
  );
  assert.deepEqual(
    open.map((r) => [r.documentId, r.dueDate]),
    [[restored.id, "2026-03-15"]],
  );

  await visit(page, "/reminders");
  await page
    .locator('[data-testid="tasks-page"][data-loaded="true"]')
    .waitFor();
  await page.getByRole("tab", { name: /^Suggestions/ }).click();
  const rows = page.getByRole("tabpanel").getByTestId("task-row");
  await rows.filter({ hasText: TITLE }).first().waitFor();
  assert.equal(await rows.filter({ hasText: TITLE }).count(), 1);
  await screenshotBothSchemes(page, "versions-restored-suggestion");

  await visit(page, "/");
  await page.getByText("1 suggested reminder to review").waitFor();
  assert.deepEqual(errors, []);
});
