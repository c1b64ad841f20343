// Everyday jobs done by keyboard alone, as a screen reader user does them:
// after each action the focus sits on a named control (never on nothing)
// and the outcome is said by a live region.
import assert from "node:assert/strict";
import { mkdir, readdir, rename, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { assertAccessibleBothSchemes } from "./support/axe.mjs";
import { launchBrowser } from "./support/browser.mjs";
import { dateIn } from "./support/dates.mjs";
import {
  accessibleOf,
  focusedControl,
  focusedRowText,
  recordLiveRegions,
  takeHeard,
  waitForFocus,
  waitToHear,
} from "./support/heard.mjs";
import { fieldsWith, fileDocument, readyLibrary } from "./support/library.mjs";
import { visit } from "./support/navigation.mjs";
import { isCall } from "./support/picker.mjs";
import { newSession, screenshotBothSchemes } from "./support/session.mjs";

// The page and the program count days in the same zone.
const ZONE = "Europe/Paris";
process.env.TZ = ZONE;

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

// A ready library with the archive "Ana Li", and the page on `path` with
// its live regions recorded.
async function openOn(t, path, { prepare } = {}) {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  const storage = await readyLibrary(kestrova, home);
  const ana = await kestrova.invoke("create_archive", {
    payload: { name: "Ana Li", type: "person" },
  });
  await prepare?.({ kestrova, home, storage, ana });
  const { page, errors } = await session.open({
    timezoneId: ZONE,
    prepare: recordLiveRegions,
  });
  await page.locator("aside").waitFor();
  await visit(page, path);
  return { session, kestrova, home, storage, ana, page, errors };
}

test("tasks: a new task takes the focus once saved, Mark done hands it to the next row, then to the list; each is said", async (t) => {
  const { page, errors } = await openOn(t, "/reminders", {
    prepare: ({ kestrova, ana }) =>
      kestrova.invoke("create_reminder", {
        archiveId: ana.id,
        reminderType: "follow_up",
        title: "Renew the passport",
        dueDate: dateIn(0),
      }),
  });
  await page
    .locator('[data-testid="tasks-page"][data-loaded="true"]')
    .waitFor();
  await takeHeard(page);

  await page.getByRole("button", { name: "New task" }).focus();
  await page.keyboard.press("Enter");
  const form = page.getByRole("dialog", { name: "New task" });
  await form.waitFor();
  const archive = form.getByLabel("Archive", { exact: true });
  await archive.focus();
  await page.keyboard.press("ArrowDown");
  assert.notEqual(await archive.inputValue(), "");
  await form.getByLabel("Title", { exact: true }).focus();
  await page.keyboard.type("Call the notary");
  await page.keyboard.press("Enter");
  await form.waitFor({ state: "detached" });
  // Saved: the focus is on the new task, which is said to be created.
  await waitForFocus(page, "button", /Call the notary/);
  assert.deepEqual(await waitToHear(page, "Task created"), ["Task created"]);

  // Done: the row goes, the focus moves to the same button of the next one.
  await page.keyboard.press("Tab");
  await waitForFocus(page, "button", "Mark done");
  assert.match(await focusedRowText(page), /Call the notary/);
  await page.keyboard.press("Enter");
  await waitToHear(page, "Task completed");
  await waitForFocus(page, "button", "Mark done");
  assert.match(await focusedRowText(page), /Renew the passport/);
  await screenshotBothSchemes(page, "focus-tasks-next-row");

  // The last one done: the list, now empty, holds the focus.
  await page.keyboard.press("Enter");
  await waitToHear(page, "Task completed");
  await waitForFocus(page, "tabpanel", /^Today/);
  await page.getByText("Nothing due today.").waitFor();
  await screenshotBothSchemes(page, "focus-tasks-empty-list");
  await assertAccessibleBothSchemes(page, "tasks");
  assert.deepEqual(errors, []);
});

test("an archive's tasks tab: Mark done hands the focus on and is said", async (t) => {
  const { page, errors, ana } = await openOn(t, "/archives", {
    prepare: async ({ kestrova, ana }) => {
      for (const title of ["Sign the lease", "Pay the deposit"])
        await kestrova.invoke("create_reminder", {
          archiveId: ana.id,
          reminderType: "follow_up",
          title,
          dueDate: dateIn(2),
        });
    },
  });
  await visit(page, `/archives/${ana.id}?tab=tasks`);
  const done = page.getByRole("button", { name: "Mark done" });
  await done.first().waitFor();
  await takeHeard(page);
  await done.first().focus();
  const first = await focusedRowText(page);
  await page.keyboard.press("Enter");
  await waitToHear(page, "Task completed");
  await waitForFocus(page, "button", "Mark done");
  assert.notEqual(await focusedRowText(page), first);
  await page.keyboard.press("Enter");
  await waitToHear(page, "Task completed");
  await waitForFocus(page, "group", "Tasks");
  assert.deepEqual(errors, []);
});

// The last task leaves its list, which gives way to an empty state: the
// focus goes to the page's heading, or to the tab's list when it stays.
for (const { name, path, task, act, heard, focus } of [
  {
    name: "the Tasks page: the last task deleted",
    path: "/reminders",
    task: { done: true },
    act: async (page) => {
      await page.getByRole("tab", { name: /^Done/ }).focus();
      await page.keyboard.press("Enter");
      await page.keyboard.press("Tab");
      await waitForFocus(page, "button", "Delete task");
      await page.keyboard.press("Enter");
    },
    heard: "Task deleted",
    focus: ["heading", "Tasks"],
  },
  {
    name: "the Tasks page: the last task dismissed",
    path: "/reminders",
    task: {},
    act: async (page) => {
      await page.getByRole("button", { name: "Dismiss" }).focus();
      await page.keyboard.press("Enter");
      await waitForFocus(page, "textbox", "Reason");
      await page.keyboard.type("Done by the notary");
      await page.keyboard.press("Tab");
      await page.keyboard.press("Tab");
      await waitForFocus(page, "button", "Dismiss");
      await page.keyboard.press("Enter");
    },
    heard: "Task dismissed",
    focus: ["heading", "Tasks"],
  },
  {
    name: "an archive's tasks tab: the last suggestion rejected",
    path: "tasks tab",
    task: { suggested: true },
    act: async (page) => {
      await page.getByRole("button", { name: "Reject" }).focus();
      await page.keyboard.press("Enter");
    },
    heard: "Suggestion rejected",
    focus: ["group", "Tasks"],
  },
])
  test(`${name}: the focus goes to what holds the empty list, and it is said`, async (t) => {
    let taskId;
    const { page, errors, ana } = await openOn(t, "/archives", {
      prepare: async ({ kestrova, ana }) => {
        taskId = await kestrova.invoke("create_reminder", {
          archiveId: ana.id,
          reminderType: "follow_up",
          title: "Renew the passport",
          dueDate: dateIn(0),
          suggested: task.suggested ?? false,
        });
        if (task.done)
          await kestrova.invoke("complete_reminder", { id: taskId });
      },
    });
    await visit(
      page,
      path === "tasks tab" ? `/archives/${ana.id}?tab=tasks` : path,
    );
    await page
      .locator(
        '[data-testid="tasks-page"][data-loaded="true"], [role="group"][aria-label="Tasks"]',
      )
      .waitFor();
    await takeHeard(page);
    await act(page);
    await waitToHear(page, heard);
    await waitForFocus(page, ...focus);
    assert.deepEqual(errors, []);
  });

test("trash: each row's buttons are named after it; Restore and Delete forever hand the focus on and are said", async (t) => {
  const { page, errors, kestrova } = await openOn(t, "/archives", {
    prepare: async ({ kestrova, home, storage, ana }) => {
      for (const name of ["lease.pdf", "invoice.pdf"]) {
        const doc = await fileDocument(kestrova, {
          home,
          storage,
          archiveId: ana.id,
          name,
        });
        await kestrova.invoke("trash_document", { id: doc.id });
      }
    },
  });
  await visit(page, "/trash");
  await page
    .locator('[data-testid="trash-page"][data-loaded="true"]')
    .waitFor();
  for (const name of ["lease.pdf", "invoice.pdf"])
    for (const action of ["Restore", "Delete forever"])
      await page
        .getByRole("button", { name: `${action} ${name}`, exact: true })
        .waitFor();
  await takeHeard(page);

  await page.getByRole("button", { name: "Restore lease.pdf" }).focus();
  await page.keyboard.press("Enter");
  assert.deepEqual(await waitToHear(page, "“lease.pdf” restored"), [
    "“lease.pdf” restored",
  ]);
  await waitForFocus(page, "button", "Restore invoice.pdf");
  await screenshotBothSchemes(page, "focus-trash-next-row");

  await page.keyboard.press("Tab");
  await waitForFocus(page, "button", "Delete forever invoice.pdf");
  await page.keyboard.press("Enter");
  await page.getByRole("dialog", { name: "Delete forever?" }).waitFor();
  await waitForFocus(page, "button", "Delete forever");
  await page.keyboard.press("Enter");
  await waitToHear(page, "“invoice.pdf” deleted forever");
  await waitForFocus(page, "tabpanel", /^Documents/);
  await page.getByText("No documents in trash").waitFor();
  assert.deepEqual(await kestrova.invoke("list_trashed_documents"), []);
  await assertAccessibleBothSchemes(page, "trash");
  assert.deepEqual(errors, []);
});

// The storage folder's drive goes away under the program: every command that
// touches the stored files fails.
const unplug = (storage) => rename(storage, `${storage}.away`);

// The button `name` holds the focus, right now.
async function assertFocusOn(page, name) {
  assert.deepEqual(await focusedControl(page), {
    role: "button",
    name,
    description: "",
  });
}

test("trash: a Restore or Delete forever that fails keeps the focus on its button and says why", async (t) => {
  const { page, errors, kestrova, storage } = await openOn(t, "/archives", {
    prepare: async ({ kestrova, home, storage, ana }) => {
      const doc = await fileDocument(kestrova, {
        home,
        storage,
        archiveId: ana.id,
        name: "lease.pdf",
      });
      await kestrova.invoke("trash_document", { id: doc.id });
    },
  });
  // The restore waits until the test lets it fail as the program would.
  let fail;
  const failing = new Promise((resolve) => (fail = resolve));
  const restores = [];
  await page.route(isCall("restore_document"), async (route) => {
    restores.push(route.request().postDataJSON());
    await failing;
    await route.fulfill({
      status: 400,
      contentType: "application/json",
      body: JSON.stringify("database is locked"),
    });
  });
  await visit(page, "/trash");
  await page
    .locator('[data-testid="trash-page"][data-loaded="true"]')
    .waitFor();
  await takeHeard(page);

  const restore = page.getByRole("button", { name: "Restore lease.pdf" });
  await restore.focus();
  await page.keyboard.press("Enter");
  // Busy: still focused, and a second Enter sends nothing more.
  await page.locator('[aria-busy="true"]').waitFor();
  await assertFocusOn(page, "Restore lease.pdf");
  await page.keyboard.press("Enter");
  fail();
  await waitToHear(page, "Could not restore “lease.pdf”: database is locked");
  await page.locator('[aria-busy="true"]').waitFor({ state: "detached" });
  await assertFocusOn(page, "Restore lease.pdf");
  assert.equal(restores.length, 1);
  await screenshotBothSchemes(page, "focus-trash-restore-failed");

  await unplug(storage);
  await page.keyboard.press("Tab");
  await waitForFocus(page, "button", "Delete forever lease.pdf");
  await page.keyboard.press("Enter");
  await page.getByRole("dialog", { name: "Delete forever?" }).waitFor();
  await waitForFocus(page, "button", "Delete forever");
  await page.keyboard.press("Enter");
  await waitToHear(
    page,
    /^Could not delete this item: The storage folder .* is not available/,
  );
  await assertFocusOn(page, "Delete forever lease.pdf");
  assert.equal((await kestrova.invoke("list_trashed_documents")).length, 1);
  assert.deepEqual(errors, []);
});

test("inbox: a filing that fails keeps the focus on the button used and says why", async (t) => {
  const { page, errors, storage } = await openOn(t, "/archives", {
    prepare: async ({ kestrova, home, storage, ana }) => {
      // A filed document whose e-mail the first inbox file shares: that
      // one is offered for Ana Li.
      const email = fieldsWith({ emails: ["ana.li@example.org"] });
      await fileDocument(kestrova, {
        home,
        storage,
        archiveId: ana.id,
        name: "contract.pdf",
        text: "Contract",
        fields: email,
      });
      for (const [name, fields] of [
        ["invoice.pdf", email],
        ["letter.pdf", fieldsWith()],
      ]) {
        const source = join(home, "scans", name);
        await writeFile(source, name);
        const doc = await kestrova.invoke("ingest_inbox_file", {
          sourcePath: source,
          storageRoot: storage,
        });
        await kestrova.invoke("update_document_ocr", {
          id: doc.id,
          status: "done",
          text: name,
          fields,
        });
      }
    },
  });
  await visit(page, "/inbox");
  await page.locator('[data-suggestions-ready="true"]').waitFor();
  const filings = [
    { button: "File to Ana Li: invoice.pdf", name: "invoice.pdf" },
    {
      button: "Choose archive for letter.pdf…",
      name: "letter.pdf",
      picker: true,
    },
  ];
  for (const { button } of filings)
    await page.getByRole("button", { name: button }).waitFor();
  await unplug(storage);
  await takeHeard(page);

  for (const { button, name, picker } of filings) {
    await page.getByRole("button", { name: button }).focus();
    await page.keyboard.press("Enter");
    if (picker) {
      await page.getByRole("dialog").waitFor();
      await page.keyboard.type("ana");
      await page.keyboard.press("Enter");
    }
    await waitToHear(
      page,
      new RegExp(
        `^Could not file “${name}” The storage folder .* is not available`,
      ),
    );
    await page.locator('[aria-busy="true"]').waitFor({ state: "detached" });
    await waitForFocus(page, "button", button);
  }
  await screenshotBothSchemes(page, "focus-inbox-filing-failed");
  assert.deepEqual(errors, []);
});

test("a document moved to the trash from the Inbox is said", async (t) => {
  const { page, errors } = await openOn(t, "/archives", {
    prepare: async ({ kestrova, home, storage }) => {
      const source = join(home, "scans", "receipt.txt");
      await mkdir(join(home, "scans"), { recursive: true });
      await writeFile(source, "Receipt");
      await kestrova.invoke("ingest_inbox_file", {
        sourcePath: source,
        storageRoot: storage,
      });
    },
  });
  await visit(page, "/inbox");
  const remove = page
    .getByTestId("inbox-row")
    .filter({ hasText: "receipt.txt" })
    .getByRole("button", { name: "Delete receipt.txt" });
  await remove.waitFor();
  await takeHeard(page);
  await remove.focus();
  await page.keyboard.press("Enter");
  await waitToHear(page, "“receipt.txt” moved to the trash");
  assert.deepEqual(errors, []);
});

test("search: the number of results is said when they come, and that none came", async (t) => {
  const { page, errors } = await openOn(t, "/archives", {
    prepare: ({ kestrova, home, storage, ana }) =>
      fileDocument(kestrova, {
        home,
        storage,
        archiveId: ana.id,
        name: "lease.pdf",
        text: "Lease of the flat at 4 Rue Verte.",
      }),
  });
  await visit(page, "/search");
  await page.getByRole("searchbox").first().waitFor();
  await waitForFocus(page, "searchbox", "Search archives and documents…");
  await takeHeard(page);
  await page.keyboard.type("Verte");
  const heard = await waitToHear(page, "1 result");
  assert.ok(!heard.includes("Searching…") || heard.at(-1) === "1 result");
  await page.keyboard.press("Control+A");
  await page.keyboard.type("zebra");
  await waitToHear(page, 'No results for "zebra"');
  await assertAccessibleBothSchemes(page, "search");
  assert.deepEqual(errors, []);
});

test("settings: language and theme are radio groups moved by the arrows, one Tab stop each", async (t) => {
  const { page, errors } = await openOn(t, "/settings");
  await page.getByRole("tab", { name: "General" }).click();
  const english = page.getByRole("radio", { name: "English" });
  await english.focus();
  await page.keyboard.press("ArrowRight");
  await waitForFocus(page, "radio", "Français");
  await page.getByRole("heading", { name: "Réglages" }).waitFor();
  assert.equal(
    await page
      .getByRole("radio", { name: "Français" })
      .getAttribute("aria-checked"),
    "true",
  );
  // One stop per group: Tab leaves the languages for the chosen theme.
  await page.keyboard.press("Tab");
  const theme = await waitForFocus(page, "radio", /.+/);
  assert.equal(
    await page.evaluate(() =>
      document.activeElement?.getAttribute("aria-checked"),
    ),
    "true",
  );
  await page.keyboard.press("ArrowLeft");
  await page.waitForFunction(
    (name) => document.activeElement?.textContent !== name,
    theme.name,
  );
  await page.keyboard.press("Shift+Tab");
  await waitForFocus(page, "radio", "Français");
  await page.keyboard.press("ArrowLeft");
  await waitForFocus(page, "radio", "English");
  await page.getByRole("heading", { name: "Settings", exact: true }).waitFor();
  await screenshotBothSchemes(page, "focus-settings-radios");
  await assertAccessibleBothSchemes(page, "settings general");
  assert.deepEqual(errors, []);
});

test("settings: the diagnostics refreshed are said and Refresh keeps the focus; a backup's verification describes its dialog", async (t) => {
  const { page, errors, home } = await openOn(t, "/settings");
  const typed = [];
  page.on("dialog", (dialog) => dialog.accept(typed.shift() ?? ""));
  await page.getByRole("tab", { name: "Diagnostics" }).click();
  await page
    .locator('[data-settings-section="diagnostics"][data-ready="true"]')
    .waitFor();
  await takeHeard(page);
  await page.getByRole("button", { name: "Refresh" }).focus();
  await page.keyboard.press("Enter");
  await waitToHear(page, /^System status checked: /);
  await waitForFocus(page, "button", "Refresh");
  await assertAccessibleBothSchemes(page, "settings diagnostics");

  const backups = join(home, "Backups");
  await mkdir(backups, { recursive: true });
  await page.getByRole("tab", { name: "Backup" }).click();
  typed.push(backups);
  await page.getByRole("button", { name: "Create backup" }).last().focus();
  await page.keyboard.press("Enter");
  await waitToHear(page, /^Backup created — /);
  const recovery = page.getByRole("dialog", { name: "Save your recovery key" });
  await recovery.waitFor();
  await page.keyboard.press("Enter");
  await recovery.waitFor({ state: "detached" });

  const [backupDir] = (await readdir(backups)).map((name) =>
    join(backups, name),
  );
  typed.push(backupDir);
  await page
    .getByRole("button", { name: "Restore from backup" })
    .last()
    .focus();
  await page.keyboard.press("Enter");
  await page.getByRole("dialog", { name: "Verify backup" }).waitFor();
  const dialog = await accessibleOf(page, "[role=dialog]");
  assert.equal(dialog.name, "Verify backup");
  assert.match(
    dialog.description,
    /^All \d+ files verified against the manifest\. Next you'll pick a new, empty folder/,
  );
  await waitForFocus(page, "button", "Choose folder & restore");
  await screenshotBothSchemes(page, "focus-settings-verified");
  await assertAccessibleBothSchemes(page, "settings verify dialog");
  assert.deepEqual(errors, []);
});
