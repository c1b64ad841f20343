import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { readyLibrary } from "./support/library.mjs";
import { visit } from "./support/navigation.mjs";
import { textPdf } from "./support/pdf.mjs";
import { newSession, screenshotBothSchemes } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

const FOCUS_BOUND = { timeout: 10_000 };

// A library with archive "Marie Dupont" holding one PDF; the page shows it.
async function library(t) {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  const storage = await readyLibrary(kestrova, home);
  const archive = await kestrova.invoke("create_archive", {
    payload: { name: "Marie Dupont", type: "person" },
  });
  const scans = join(home, "scans");
  await mkdir(scans, { recursive: true });
  await writeFile(join(scans, "lease.pdf"), textPdf(["Lease"]), "latin1");
  await kestrova.invoke("ingest_file", {
    payload: { archiveId: archive.id, sourcePath: join(scans, "lease.pdf") },
    storageRoot: storage,
  });
  const { page, errors } = await session.open();
  await page.getByRole("link", { name: "Archives" }).first().waitFor();
  return { page, errors, archive, kestrova, home };
}

const focusInside = (dialog) =>
  dialog.evaluate((box) => box.contains(document.activeElement));

// `dialog` is open: it holds the focus, Tab and Shift+Tab go round inside it,
// and Escape closes it and hands the focus back to `opener` (when given).
async function behavesAsModal(page, dialog, opener, shot) {
  await dialog.waitFor();
  await page.waitForFunction(
    (box) => box.contains(document.activeElement),
    await dialog.elementHandle(),
    FOCUS_BOUND,
  );
  for (const key of [...Array(8).fill("Tab"), ...Array(8).fill("Shift+Tab")]) {
    await page.keyboard.press(key);
    assert.ok(await focusInside(dialog), `${key} left the dialog`);
  }
  if (shot) await screenshotBothSchemes(page, shot);
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });
  if (opener)
    await page.waitForFunction(
      (button) => document.activeElement === button,
      await opener.elementHandle(),
      FOCUS_BOUND,
    );
}

test("the archive's More menu opens dialogs that hold the focus and close with Escape", async (t) => {
  const { page, errors, archive } = await library(t);
  await visit(page, `/archives/${archive.id}`);
  await page.getByRole("heading", { name: "Marie Dupont" }).waitFor();
  const more = page.getByRole("button", { name: "More" });

  for (const [item, shot] of [
    ["Mobile Upload", null],
    ["Export", null],
    ["Delete archive", "archive-delete-dialog"],
  ]) {
    await more.click();
    await page.getByRole("menuitem", { name: item }).click();
    await behavesAsModal(page, page.getByRole("dialog"), more, shot);
  }
  assert.deepEqual(errors, []);
});

test("every dialog of the pages closes with Escape and keeps the focus inside", async (t) => {
  const { page, errors, archive } = await library(t);
  const button = (name) =>
    page.getByRole("button", { name, exact: true }).first();
  const cases = [
    { path: "/archives", opener: button("New Archive") },
    { path: "/reminders", opener: button("New task") },
    {
      path: `/archives/${archive.id}?tab=overview`,
      opener: button("Edit details"),
    },
    {
      path: `/archives/${archive.id}?tab=files`,
      opener: page.getByTestId("document-row"),
    },
    { path: "/settings", tab: "Templates", opener: button("New Template") },
    { path: "/archives", keys: "Control+k" },
  ];
  for (const { path, tab, opener, keys } of cases) {
    await visit(page, path);
    if (tab) await page.getByRole("tab", { name: tab }).click();
    if (opener) await opener.click();
    else await page.keyboard.press(keys);
    const dialog = page.getByRole("dialog");
    await behavesAsModal(page, dialog, opener);
  }
  assert.deepEqual(errors, []);
});

// Resolves once the focus is on `opener`.
async function focusIsOn(page, opener) {
  await page.waitForFunction(
    (element) => document.activeElement === element,
    await opener.elementHandle(),
    FOCUS_BOUND,
  );
}

test("dialogs opened from a menu, a busy button or a checklist entry give the focus back to it", async (t) => {
  const { page, errors, kestrova, home } = await library(t);
  const backups = join(home, "Backups");
  await mkdir(backups, { recursive: true });
  const checked = await kestrova.invoke("create_archive", {
    payload: {
      name: "Lucas Martin",
      type: "person",
      templateId: "immigration-client",
    },
  });
  const button = (name) =>
    page.getByRole("button", { name, exact: true }).last();
  const add = page.getByRole("button", { name: "Add", exact: true });
  const permit = page
    .getByTestId("checklist")
    .locator('[data-checklist-type="permit"]');
  const fromAddMenu = (item) => async () => {
    await add.click();
    await page.getByRole("menuitem", { name: item }).click();
  };
  const cases = [
    {
      name: "New archive",
      shot: "focus-new-archive",
      path: "/inbox",
      opener: add,
      open: fromAddMenu("New archive"),
      box: page.getByRole("dialog"),
      close: () => page.keyboard.press("Escape"),
    },
    {
      name: "New task",
      shot: "focus-new-task",
      path: "/timeline",
      opener: add,
      open: fromAddMenu("New task"),
      box: page.getByRole("dialog"),
      close: () => page.keyboard.press("Escape"),
    },
    {
      name: "the failed update check",
      shot: "focus-update-failed",
      path: "/settings",
      tab: "General",
      opener: button("Check for updates"),
      box: page.getByRole("dialog", { name: "Could not check for updates" }),
      close: () => page.keyboard.press("Escape"),
    },
    {
      name: "the recovery key after a backup",
      shot: "focus-recovery-key",
      path: "/settings",
      tab: "Backup",
      opener: button("Create backup"),
      typed: backups,
      box: page.getByRole("dialog", { name: "Save your recovery key" }),
      close: () =>
        page
          .getByRole("dialog", { name: "Save your recovery key" })
          .getByRole("button", { name: "Done" })
          .click(),
    },
    {
      name: "the reason a required document is not applicable",
      shot: "focus-not-applicable",
      path: `/archives/${checked.id}?tab=overview`,
      opener: permit.getByRole("button", { name: "Not applicable" }),
      box: permit.getByPlaceholder("Why not applicable?"),
      close: () => page.keyboard.press("Escape"),
    },
  ];
  for (const {
    name,
    shot,
    path,
    tab,
    opener,
    open,
    typed,
    box,
    close,
  } of cases) {
    await t.test(name, async () => {
      await visit(page, path);
      if (tab) await page.getByRole("tab", { name: tab }).click();
      if (typed) page.once("dialog", (prompt) => prompt.accept(typed));
      await opener.waitFor();
      if (open) await open();
      else await opener.click();
      await box.waitFor();
      await screenshotBothSchemes(page, shot);
      await close();
      await box.waitFor({ state: "detached" });
      await focusIsOn(page, opener);
    });
  }
  assert.deepEqual(errors, []);
});
