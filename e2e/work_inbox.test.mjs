import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { setTimeout as pause } from "node:timers/promises";
import { after, before, test } from "node:test";
import { seriousViolations } from "./support/axe.mjs";
import { launchBrowser } from "./support/browser.mjs";
import { readyLibrary } from "./support/library.mjs";
import {
  animationsSettled,
  newSession,
  screenshotBothSchemes,
} from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

// More jobs than the page's old list of 200 held, and more than one page of
// the program's list.
const WITH_JOB = 250;
const WITHOUT_JOB = 12;
const DROPPED = WITH_JOB + WITHOUT_JOB;

// Waits, within a bound, until the program's job counts satisfy `done`.
async function countsUntil(kestrova, done, what) {
  // Each file passes the queue in turn; a machine busy with other work
  // takes several minutes for a few hundred.
  const deadline = Date.now() + 600_000;
  for (;;) {
    const counts = await kestrova.invoke("count_processing_jobs", {});
    if (done(counts)) return counts;
    if (Date.now() > deadline)
      assert.fail(`${what}: ${JSON.stringify(counts)}`);
    await pause(250);
  }
}

// A drop that the program's death cut short: every file saved into the inbox,
// most with the job the page made for it still waiting, the last few saved
// before the page could make theirs.
async function interruptedDrop(t) {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  const storage = await readyLibrary(kestrova, home);
  const drop = join(home, "Documents", "drop");
  await mkdir(drop, { recursive: true });
  for (let i = 0; i < DROPPED; ++i) {
    const path = join(drop, `note-${String(i).padStart(3, "0")}.txt`);
    await writeFile(path, `Note number ${i}\n`);
    const doc = await kestrova.invoke("ingest_inbox_file", {
      sourcePath: path,
      storageRoot: storage,
    });
    if (i < WITH_JOB)
      await kestrova.invoke("create_processing_job", {
        payload: {
          documentId: doc.id,
          jobType: "ocr",
          payload: { source: "inbox" },
        },
      });
  }
  await session.restart();
  return session;
}

test("after a restart every interrupted job and every file left waiting is counted, named and retried in one action", async (t) => {
  const session = await interruptedDrop(t);
  const { kestrova } = session;
  const counts = await kestrova.invoke("count_processing_jobs", {});
  assert.deepEqual(
    { failed: counts.failed, all: counts.all },
    { failed: DROPPED, all: DROPPED },
    "every file has a failed job to retry it from",
  );
  const inbox = await kestrova.invoke("list_inbox_documents", {});
  assert.deepEqual(
    inbox.filter((d) => d.ocrStatus === "pending").map((d) => d.filename),
    [],
    "no file stays waiting with nothing to process it",
  );

  // One file under way, so the page shows a progress bar; kept renewed, as
  // the page that ran it would.
  const running = inbox.find((d) => d.filename === "note-000.txt");
  const [runningJob] = await kestrova
    .invoke("list_processing_jobs", {
      status: "failed",
      limit: 500,
    })
    .then((jobs) => jobs.filter((j) => j.documentId === running.id));
  await kestrova.invoke("update_processing_job", {
    id: runningJob.id,
    payload: { status: "running", stage: "extract_text", progress: 0.4 },
  });
  const renew = () =>
    kestrova.invoke("renew_processing_jobs", { ids: [runningJob.id] });
  const renewal = setInterval(() => void renew().catch(() => undefined), 3000);
  t.after(() => clearInterval(renewal));

  const { page, errors } = await session.open({ path: "/processing" });
  await page
    .locator('[data-testid="processing-page"][data-ready="true"]')
    .waitFor();
  const filters = page.getByRole("group", { name: "Filter by status" });
  await filters
    .getByRole("button", { name: `Failed ${DROPPED - 1}` })
    .waitFor();
  await filters.getByRole("button", { name: `All ${DROPPED}` }).waitFor();
  await page
    .getByRole("button", { name: `Retry failed (${DROPPED - 1})` })
    .waitFor();

  // Each card, its progress bar and its buttons say which file they are for.
  await page
    .getByRole("progressbar", { name: "Progress of note-000.txt" })
    .waitFor();
  await page.getByRole("article", { name: "note-000.txt, Running" }).waitFor();
  const failedCard = page
    .locator('[data-testid="job-card"][data-status="failed"]')
    .filter({ hasText: /note-\d{3}\.txt/ })
    .first();
  const [, name] = (await failedCard.getAttribute("aria-label")).match(
    /^(note-\d{3}\.txt), Failed$/,
  );
  await failedCard
    .getByRole("button", { name: `Retry ${name}`, exact: true })
    .waitFor();
  await page
    .getByRole("button", { name: "Cancel note-000.txt", exact: true })
    .waitFor();
  await animationsSettled(page);
  assert.deepEqual(await seriousViolations(page), []);
  await screenshotBothSchemes(page, "work-inbox-interrupted");

  // The list is drawn a screenful at a time, however many jobs there are.
  const drawn = await page.getByTestId("job-card").count();
  assert.ok(drawn < 40, `${drawn} cards drawn for ${DROPPED} jobs`);

  await kestrova.invoke("update_processing_job", {
    id: runningJob.id,
    payload: {
      status: "cancelled",
      error: "Cancelled by user while processing",
    },
  });
  clearInterval(renewal);
  await page
    .getByRole("button", { name: `Retry failed (${DROPPED - 1})` })
    .click();
  const end = await countsUntil(
    kestrova,
    (c) => c.succeeded === DROPPED - 1,
    "every failed job retried into success",
  );
  assert.deepEqual(end, {
    queued: 0,
    running: 0,
    succeeded: DROPPED - 1,
    failed: 0,
    cancelled: 1,
    all: DROPPED,
  });
  await filters.getByRole("button", { name: `Done ${DROPPED - 1}` }).waitFor();
  await filters.getByRole("button", { name: "Failed 0" }).waitFor();
  await page
    .getByRole("button", { name: /^Retry failed/ })
    .waitFor({ state: "detached" });
  await screenshotBothSchemes(page, "work-inbox-retried");
  assert.deepEqual(errors, []);
});
