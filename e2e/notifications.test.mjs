import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { readyLibrary } from "./support/library.mjs";
import { newSession, screenshotPath } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

test("the notifications panel shows each kind, marks them read and opens their page", async (t) => {
  const session = await newSession(t, browser);
  await readyLibrary(session.kestrova, session.home);
  const { kestrova } = session;
  const archive = await kestrova.invoke("create_archive", {
    payload: { name: "Dossier Nguyen", type: "case" },
  });
  const notes = [
    { kind: "trash_purged", title: "purged", body: "3" },
    { kind: "job_succeeded_batch", title: "batch", body: "1" },
    { kind: "task_due", title: "Renew permit", body: "<b>due</b> tomorrow" },
    {
      kind: "system",
      title: "Backup restored",
      body: "From 2024-05-01",
      archiveId: archive.id,
    },
    {
      kind: "job_failed",
      title: "failed",
      body: "Sidecar request failed: connection refused",
    },
  ];
  for (const n of notes) await kestrova.invoke("create_notification", n);

  const { page, errors } = await session.open();
  const bell = page.getByRole("button", { name: "Notifications" });
  await page.getByTestId("unread-badge").getByText("5").waitFor();
  await bell.click();
  const panel = page.getByRole("dialog", { name: "Notifications" });
  for (const text of [
    "Purged 3 expired items from Trash",
    "1 document processed",
    "Task due",
    "Renew permit · <b>due</b> tomorrow",
    "Backup restored",
    "From 2024-05-01",
    "Processing failed",
    // The helper's own text stays in the job and the log; ours is shown.
    "The text extraction service is not responding. Try again in a moment.",
  ])
    await panel.getByText(text, { exact: true }).waitFor();
  assert.equal(
    await panel.locator("b").count(),
    0,
    "bodies are text, not markup",
  );
  await page.screenshot({ path: await screenshotPath("notifications-light") });

  // A click outside closes the panel.
  await page.getByRole("heading").first().click();
  await panel.waitFor({ state: "detached" });

  // Opening one marks it read and goes to its page.
  await bell.click();
  await panel.getByText("Processing failed").click();
  await panel.waitFor({ state: "detached" });
  assert.equal(new URL(page.url()).pathname, "/processing");
  await page.getByTestId("unread-badge").getByText("4").waitFor();

  await bell.click();
  await panel.getByText("Backup restored").click();
  assert.equal(new URL(page.url()).pathname, `/archives/${archive.id}`);

  await bell.click();
  await panel.getByRole("button", { name: "Mark all read" }).click();
  await page.getByTestId("unread-badge").waitFor({ state: "detached" });
  assert.equal(await kestrova.invoke("notification_unread_count"), 0);
  assert.equal(
    await panel.getByRole("button", { name: "Mark all read" }).count(),
    0,
  );
  assert.deepEqual(errors, []);
});
