import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { dateIn } from "./support/dates.mjs";
import { readyLibrary } from "./support/library.mjs";
import { visit } from "./support/navigation.mjs";
import { newSession, screenshotBothSchemes } from "./support/session.mjs";

// The page and the program count days in the same zone.
const ZONE = "Europe/Paris";
process.env.TZ = ZONE;

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

test("a suggested task is accepted, snoozed, done; a new task is made from the form", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  await readyLibrary(kestrova, home);
  const ana = await kestrova.invoke("create_archive", {
    payload: { name: "Ana Li", type: "person" },
  });
  await kestrova.invoke("create_reminder", {
    archiveId: ana.id,
    reminderType: "expiry",
    title: "Passport expires",
    dueDate: dateIn(3),
    suggested: true,
  });
  await kestrova.invoke("create_reminder", {
    archiveId: ana.id,
    reminderType: "follow_up",
    title: "Send the signed lease",
    notes: "Ask for <b>both</b> copies",
    dueDate: dateIn(-2),
  });

  const { page, errors } = await session.open({ timezoneId: ZONE });
  await page.locator("aside").waitFor();
  await visit(page, "/reminders");
  await page
    .locator('[data-testid="tasks-page"][data-loaded="true"]')
    .waitFor();
  const panel = page.getByRole("tabpanel");
  await panel.getByText("Nothing due today.").waitFor();

  // Views follow each other with the arrow keys.
  await page.getByRole("tab", { name: /^Today/ }).focus();
  await page.keyboard.press("ArrowRight");
  const late = panel.getByTestId("task-row").filter({
    hasText: "Send the signed lease",
  });
  await late.getByText("Overdue by 2 days").waitFor();
  // Notes are text, never markup.
  await late.getByText("Ask for <b>both</b> copies").waitFor();
  await screenshotBothSchemes(page, "tasks-overdue");

  await page.getByRole("tab", { name: /^Suggestions/ }).click();
  const suggested = panel.getByTestId("task-row").filter({
    hasText: "Passport expires",
  });
  await suggested.getByText("Expiry · Ana Li").waitFor();
  await screenshotBothSchemes(page, "tasks-suggestions");
  await suggested.getByRole("button", { name: "Accept" }).click();
  await panel.getByText("No suggestions to review.").waitFor();

  await page.getByRole("tab", { name: /^This week/ }).click();
  const accepted = panel.getByTestId("task-row").filter({
    hasText: "Passport expires",
  });
  await accepted.getByText("In 3 days").waitFor();
  await accepted.getByRole("button", { name: "Snooze" }).click();
  await page.getByRole("menuitem", { name: "Next week" }).click();
  await accepted.getByText(/^Snoozed until /).waitFor();
  const stored = (await kestrova.invoke("list_reminders")).find(
    (r) => r.title === "Passport expires",
  );
  assert.equal(stored.status, "snoozed");
  assert.equal(stored.snoozedUntil, dateIn(7));
  assert.equal(stored.isSuggested, false);

  // Snoozed seven days away, the task is still this week's.
  await accepted.getByRole("button", { name: "Mark done" }).click();
  await panel.getByText("Nothing due this week.").waitFor();
  await page.getByRole("tab", { name: /^Done/ }).click();
  const done = panel.getByText("Passport expires");
  await done.waitFor();
  assert.equal(
    await done.evaluate((el) => getComputedStyle(el).textDecorationLine),
    "line-through",
  );
  await screenshotBothSchemes(page, "tasks-done");

  await page.getByRole("button", { name: "New task" }).first().click();
  const form = page.getByRole("dialog", { name: "New task" });
  await form.getByLabel("Title").fill("  Call the notary ");
  const save = form.getByRole("button", { name: "Save" });
  assert.equal(await save.isDisabled(), true, "no archive is chosen yet");
  await form.getByLabel("Archive").selectOption({ label: "Ana Li" });
  await screenshotBothSchemes(page, "tasks-form");
  await save.click();
  await form.waitFor({ state: "detached" });
  await page.getByRole("tab", { name: /^Today/ }).click();
  await panel.getByText("Call the notary").waitFor();
  const made = (await kestrova.invoke("list_reminders")).find(
    (r) => r.title === "Call the notary",
  );
  assert.equal(made.type, "follow_up");
  assert.equal(made.dueDate, dateIn(0));
  assert.deepEqual(errors, []);
});

test("an archive's Tasks tab reads that archive's tasks alone and follows what is done there and on the Tasks page", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  await readyLibrary(kestrova, home);
  const archive = (name) =>
    kestrova.invoke("create_archive", { payload: { name, type: "person" } });
  const anaLi = await archive("Ana Li");
  const boChen = await archive("Bo Chen");
  const task = (archiveId, title, more = {}) =>
    kestrova.invoke("create_reminder", {
      archiveId,
      reminderType: "follow_up",
      title,
      dueDate: dateIn(2),
      ...more,
    });
  await task(anaLi.id, "Sign the lease");
  await task(anaLi.id, "Passport expires", {
    reminderType: "expiry",
    dueDate: dateIn(3),
    suggested: true,
  });
  await task(boChen.id, "Bo's own task");

  const { page, errors } = await session.open({ timezoneId: ZONE });
  // The reminders each read asked for, with where the page was.
  const reads = [];
  page.on("request", (request) => {
    if (new URL(request.url()).pathname === "/ipc/list_reminders")
      reads.push({
        on: new URL(page.url()).pathname,
        archiveId: request.postDataJSON()?.archiveId,
      });
  });
  await page.locator("aside").waitFor();
  // Set once: a reload of the page would lose it.
  await page.evaluate(() => (window.notReloaded = true));
  await visit(page, `/archives/${anaLi.id}?tab=tasks`);
  const tab = page.getByRole("group", { name: "Tasks", exact: true });
  const section = (title) =>
    tab.locator("section").filter({
      has: page.getByRole("heading", { name: title, exact: true }),
    });
  const row = (title, text) =>
    section(title).getByRole("listitem").filter({ hasText: text });
  await row("Active", "Sign the lease").waitFor();
  assert.equal(await tab.getByText("Bo's own task").count(), 0);

  // Accepted and done on the tab: each moves to its section at once.
  await row("Suggestions", "Passport expires")
    .getByRole("button", { name: "Accept" })
    .click();
  await row("Active", "Passport expires").waitFor();
  await row("Active", "Sign the lease")
    .getByRole("button", { name: "Mark done" })
    .click();
  await row("Done", "Sign the lease").waitFor();

  // Made and done on the Tasks page: the tab shows both on the way back.
  await tab.getByRole("link", { name: "Manage in Tasks" }).click();
  await page
    .locator('[data-testid="tasks-page"][data-loaded="true"]')
    .waitFor();
  const panel = page.getByRole("tabpanel");
  await page.getByRole("tab", { name: /^This week/ }).click();
  await panel
    .getByTestId("task-row")
    .filter({ hasText: "Passport expires" })
    .getByRole("button", { name: "Mark done" })
    .click();
  await panel
    .getByTestId("task-row")
    .filter({ hasText: "Passport expires" })
    .waitFor({ state: "detached" });
  await page.getByRole("button", { name: "New task" }).first().click();
  const form = page.getByRole("dialog", { name: "New task" });
  await form.getByLabel("Title").fill("Call the notary");
  await form.getByLabel("Archive").selectOption({ label: "Ana Li" });
  await form.getByRole("button", { name: "Save" }).click();
  await form.waitFor({ state: "detached" });
  await page.goBack();
  await row("Active", "Call the notary").waitFor();
  await row("Done", "Passport expires").waitFor();
  assert.equal(await section("Suggestions").count(), 0);
  assert.equal(await page.evaluate(() => window.notReloaded), true);

  // The tab read Ana's tasks each time, never the whole list.
  const tabReads = reads.filter((r) => r.on.startsWith("/archives/"));
  assert.ok(tabReads.length >= 3, JSON.stringify(reads));
  assert.deepEqual(
    tabReads.filter((r) => r.archiveId !== anaLi.id),
    [],
    JSON.stringify(reads),
  );
  assert.deepEqual(errors, []);
});
