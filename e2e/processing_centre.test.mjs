import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdir, rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { setTimeout as pause } from "node:timers/promises";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { buildDir } from "./support/kestrova.mjs";
import { readyLibrary } from "./support/library.mjs";
import { visit } from "./support/navigation.mjs";
import { textPdf } from "./support/pdf.mjs";
import {
  screenshotBothSchemes,
  screenshotPath,
  sessionWithModelRoutes,
} from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

// Waits, within a bound, until the document's job satisfies `done`.
async function jobOf(kestrova, documentId, done, what) {
  const deadline = Date.now() + 90_000;
  for (;;) {
    const jobs = await kestrova.invoke("list_processing_jobs", {});
    const job = jobs.find((j) => j.documentId === documentId);
    if (job && done(job)) return job;
    if (Date.now() > deadline)
      assert.fail(
        `${what}: ${JSON.stringify(job ?? "no job")}\n${kestrova.log.join("\n")}`,
      );
    await pause(200);
  }
}

async function addToInbox(page, kestrova, path) {
  page.once("dialog", (dialog) => dialog.accept(path));
  await page.getByRole("button", { name: "Add", exact: true }).click();
  await page
    .getByRole("menu")
    .getByRole("menuitem", { name: "Upload files" })
    .click();
  const deadline = Date.now() + 30_000;
  for (;;) {
    const inbox = await kestrova.invoke("list_inbox_documents", {});
    const doc = inbox.find((d) => path.endsWith(d.filename));
    if (doc) return doc;
    if (Date.now() > deadline) assert.fail(`${path} never reached the inbox`);
    await pause(100);
  }
}

const STATEMENT = textPdf(["Statement of account", "Balance 18.00 EUR"]);

// A session on a ready library whose model classifies every file as a scan,
// with an empty folder of scans to add from.
async function scanningSession(t) {
  const { session, routes } = await sessionWithModelRoutes(t, browser, {
    reply: '{"document_type": "other", "tags": [], "summary": "A scan."}',
  });
  const { kestrova, home } = session;
  const storage = await readyLibrary(kestrova, home, {
    active_model: "qwen3:8b",
  });
  const scans = join(home, "scans");
  await mkdir(scans, { recursive: true });
  return { session, routes, storage, scans };
}

// Writes a statement whose balance is `amount`, so that each file differs.
function writeStatement(path, amount) {
  return writeFile(path, STATEMENT.replace("18.00", amount), "latin1");
}

// The model answers after `delayMs`: the first file holds the queue while
// the second waits behind it.
async function holdQueue(page, kestrova, routes, scans, delayMs) {
  await writeFile(
    routes,
    JSON.stringify({ "POST /api/chat": { delay_ms: delayMs } }),
  );
  const first = await addToInbox(page, kestrova, join(scans, "first.pdf"));
  await jobOf(
    kestrova,
    first.id,
    (j) => j.status === "running",
    "the first job running",
  );
  const second = await addToInbox(page, kestrova, join(scans, "second.pdf"));
  await jobOf(
    kestrova,
    second.id,
    (j) => j.status === "queued",
    "the second job queued",
  );
  return { first, second };
}

test("a failed job is retried into success; a queued job cancelled never runs", async (t) => {
  const sidecar = join(buildDir(), "kestrova-sidecar");
  assert.ok(
    existsSync(sidecar),
    `${sidecar} is missing; build the kestrova-sidecar target`,
  );
  const { session, routes, storage, scans } = await scanningSession(t);
  const { kestrova } = session;
  await writeFile(
    join(scans, "damaged.pdf"),
    "%PDF-1.4\nthis is not a PDF at all\n",
  );
  await writeStatement(join(scans, "first.pdf"), "18.00");
  await writeStatement(join(scans, "second.pdf"), "19.00");
  await writeStatement(join(scans, "third.pdf"), "20.00");

  const { page, errors } = await session.open();
  await page.getByRole("link", { name: "Archives" }).first().waitFor();

  const damaged = await addToInbox(page, kestrova, join(scans, "damaged.pdf"));
  const failed = await jobOf(
    kestrova,
    damaged.id,
    (j) => ["failed", "succeeded"].includes(j.status),
    "the damaged file's job",
  );
  assert.equal(failed.status, "failed");

  await visit(page, "/processing");
  const card = page.getByTestId("job-card").filter({ hasText: "damaged.pdf" });
  await page
    .locator('[data-testid="job-card"][data-status="failed"]', {
      hasText: "damaged.pdf",
    })
    .waitFor();
  await screenshotBothSchemes(page, "processing-failed");

  await writeFile(join(storage, damaged.relativePath), STATEMENT, "latin1");
  await card.getByRole("button", { name: "Retry" }).click();
  const retried = await jobOf(
    kestrova,
    damaged.id,
    (j) =>
      ["failed", "succeeded"].includes(j.status) &&
      j.attempts > failed.attempts,
    "the retried job",
  );
  assert.equal(retried.status, "succeeded", JSON.stringify(retried));
  await page.getByRole("button", { name: "Refresh" }).click();
  await card.getByText("Done", { exact: true }).first().waitFor();

  const { first, second } = await holdQueue(
    page,
    kestrova,
    routes,
    scans,
    15000,
  );
  await visit(page, "/processing");
  const queued = page.getByTestId("job-card").filter({ hasText: "second.pdf" });
  await queued.getByRole("button", { name: "Cancel" }).click();
  await queued
    .getByText("Cancelled by user before processing started")
    .waitFor();
  await page.screenshot({ path: await screenshotPath("processing-cancelled") });

  await rm(routes);
  await jobOf(
    kestrova,
    first.id,
    (j) => j.status === "succeeded",
    "the first job ending",
  );
  // A file added after it ends its job only once the queue has passed the
  // cancelled one.
  const third = await addToInbox(page, kestrova, join(scans, "third.pdf"));
  await jobOf(
    kestrova,
    third.id,
    (j) => j.status === "succeeded",
    "the third job",
  );
  const cancelled = await jobOf(
    kestrova,
    second.id,
    () => true,
    "the second job",
  );
  assert.equal(cancelled.status, "cancelled");
  assert.equal(cancelled.attempts, 0);
  const untouched = await kestrova.invoke("get_document", { id: second.id });
  assert.equal(untouched.ocrStatus, "pending");
  assert.deepEqual(errors, []);
});

test("jobs of a reloaded page end as interrupted and retryable; a running job is cancelled", async (t) => {
  const { session, routes, scans } = await scanningSession(t);
  const { kestrova } = session;
  for (const [name, amount] of [
    ["first.pdf", "21.00"],
    ["second.pdf", "22.00"],
    ["third.pdf", "23.00"],
  ])
    await writeStatement(join(scans, name), amount);

  const { page, errors } = await session.open();
  await page.getByRole("link", { name: "Archives" }).first().waitFor();
  const { first, second } = await holdQueue(
    page,
    kestrova,
    routes,
    scans,
    20000,
  );

  // The page that held both goes away; the new one lets the program fail them.
  await page.reload();
  for (const doc of [first, second]) {
    const job = await jobOf(
      kestrova,
      doc.id,
      (j) => j.status !== "running" && j.status !== "queued",
      "an abandoned job ending",
    );
    assert.equal(job.status, "failed");
    assert.equal(job.stage, "interrupted");
  }
  await visit(page, "/processing");
  const card = page.getByTestId("job-card").filter({ hasText: "first.pdf" });
  await card.getByText("Processing was interrupted").waitFor();
  await card.getByRole("button", { name: "Retry" }).waitFor();
  await screenshotBothSchemes(page, "processing-interrupted");

  // A running job offers Cancel, and stays cancelled when its work ends.
  const third = await addToInbox(page, kestrova, join(scans, "third.pdf"));
  await jobOf(
    kestrova,
    third.id,
    (j) => j.status === "running",
    "third running",
  );
  await visit(page, "/processing");
  const running = page
    .locator('[data-testid="job-card"][data-status="running"]')
    .filter({ hasText: "third.pdf" });
  await running.getByRole("button", { name: "Cancel" }).click();
  await page
    .getByTestId("job-card")
    .filter({ hasText: "third.pdf" })
    .getByText("Cancelled by user while processing")
    .waitFor();
  await rm(routes);
  // Its work ends once the model has classified it.
  const deadline = Date.now() + 90_000;
  while (
    (await kestrova.invoke("get_document", { id: third.id })).documentType ===
    null
  ) {
    assert.ok(Date.now() < deadline, "the third file was never classified");
    await pause(250);
  }
  const cancelled = await jobOf(kestrova, third.id, () => true, "third job");
  assert.equal(cancelled.status, "cancelled");
  assert.deepEqual(errors, []);
});

// Samples a document and its job together until `done` holds of the job:
// the document is read before and after the job, and a sample in which it
// changed is taken again. Answers the samples.
async function documentWithJob(kestrova, documentId, done) {
  const samples = [];
  const deadline = Date.now() + 90_000;
  for (;;) {
    const before = await kestrova.invoke("get_document", { id: documentId });
    const jobs = await kestrova.invoke("list_processing_jobs", {});
    const after = await kestrova.invoke("get_document", { id: documentId });
    const job = jobs.find((j) => j.documentId === documentId);
    if (before.ocrStatus === after.ocrStatus && job)
      samples.push({ document: after.ocrStatus, job: job.status });
    if (job && done(job)) return samples;
    assert.ok(Date.now() < deadline, `samples: ${JSON.stringify(samples)}`);
    await pause(100);
  }
}

test("a reload during text extraction: the file and its job agree until both end as interrupted", async (t) => {
  const { session, scans } = await scanningSession(t);
  const { kestrova } = session;
  const archive = await kestrova.invoke("create_archive", {
    payload: { name: "Marie Dupont", type: "person" },
  });
  const path = join(scans, "statement.pdf");
  await writeStatement(path, "31.00");
  const { page, errors } = await session.open();
  // The extraction never answers, so the reload finds it under way.
  await page.route("**/ipc/process_file_ocr", () => undefined);
  await visit(page, `/archives/${archive.id}`);
  await page.getByRole("heading", { name: "Marie Dupont" }).waitFor();
  page.once("dialog", (dialog) => dialog.accept(path));
  await page.getByRole("button", { name: "Add files", exact: true }).click();
  const [doc] = await (async () => {
    const deadline = Date.now() + 30_000;
    for (;;) {
      const docs = await kestrova.invoke("list_documents", {
        archiveId: archive.id,
      });
      if (docs[0]?.ocrStatus === "processing") return docs;
      assert.ok(
        Date.now() < deadline,
        `never extracting: ${JSON.stringify(docs)}`,
      );
      await pause(100);
    }
  })();
  const running = await jobOf(
    kestrova,
    doc.id,
    (j) => j.status === "running",
    "the job running",
  );
  assert.equal(running.stage, "extract_text");

  await page.reload();
  const samples = await documentWithJob(
    kestrova,
    doc.id,
    (j) => j.status !== "running",
  );
  const agreeing = { processing: "running", failed: "failed" };
  for (const sample of samples)
    assert.equal(
      agreeing[sample.document],
      sample.job,
      JSON.stringify(samples),
    );
  const ended = await jobOf(kestrova, doc.id, () => true, "the ended job");
  assert.equal(ended.stage, "interrupted");

  await visit(page, `/archives/${archive.id}`);
  await page
    .getByTestId("document-row")
    .filter({ hasText: "statement.pdf" })
    .getByText("OCR Failed")
    .waitFor();
  await visit(page, "/processing");
  await page
    .getByTestId("job-card")
    .filter({ hasText: "statement.pdf" })
    .getByText("Processing was interrupted")
    .waitFor();
  assert.deepEqual(errors, []);
});
