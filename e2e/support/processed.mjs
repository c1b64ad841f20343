// Documents brought into a library the way a user does: a PDF typed into the
// upload picker lands in the inbox, the page processes it (text, model,
// vector index) and the test files it into an archive.
import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { setTimeout as pause } from "node:timers/promises";
import { textPdfPages } from "./pdf.mjs";
import { screenshotPath } from "./session.mjs";
import { textsOf } from "./texts.mjs";

// The model's one answer while documents are processed: it serves as the
// classification and as the summary.
export const CLASSIFYING_ANSWER = JSON.stringify({
  document_type: "contract",
  tags: ["lease"],
  summary: "Residential lease in Lyon.",
});

// A two-page lease, the rent on page 2.
export const LEASE_PAGES = [
  ["Residential lease", "Between Marie Dupont and Breval SARL"],
  ["The monthly rent is 1250 EUR", "payable on the first day of each month"],
];

// Adds the file at `path` to the inbox through the Add menu; in a browser
// the file is typed into the picker's prompt. `text` gives the page's texts
// in the language it speaks.
export async function uploadToInbox(page, path, text = textsOf("en")) {
  page.once("dialog", (dialog) => dialog.accept(path));
  await page
    .getByRole("button", { name: text("topbar.add"), exact: true })
    .click();
  await page
    .getByRole("menu")
    .getByRole("menuitem", { name: text("topbar.add_upload") })
    .click();
  await page.getByText(text("inbox.saved_toast", { count: 1 })).waitFor();
}

// Polls until the document's job ends; answers the job. A job that does not
// end fails the test, with a screenshot of `page` when given.
export async function finishedJob(kestrova, documentId, page) {
  const deadline = Date.now() + 90_000;
  for (;;) {
    const jobs = await kestrova.invoke("list_processing_jobs", {});
    const job = jobs.find((j) => j.documentId === documentId);
    if (job && ["succeeded", "failed", "cancelled"].includes(job.status))
      return job;
    if (Date.now() > deadline) {
      if (page)
        await page.screenshot({
          path: await screenshotPath("processing-stuck"),
        });
      assert.fail(
        `the job did not end: ${JSON.stringify(job ?? "no job")}\n` +
          kestrova.log.join("\n"),
      );
    }
    await pause(250);
  }
}

// Uploads `pages` as `name` through the page, waits for its processing to
// succeed and files it from the inbox page into the archive `archiveName`,
// which writes its vectors; answers the document.
export async function processedPdf(
  { page, kestrova, home },
  { name, pages, archiveName },
) {
  const scans = join(home, "scans");
  await mkdir(scans, { recursive: true });
  const path = join(scans, name);
  await writeFile(path, textPdfPages(pages), "latin1");
  await uploadToInbox(page, path);
  const inbox = await kestrova.invoke("list_inbox_documents", {});
  const saved = inbox.find((d) => d.filename === name);
  assert.ok(saved, `the file is in the inbox: ${JSON.stringify(inbox)}`);
  const job = await finishedJob(kestrova, saved.id);
  assert.equal(job.status, "succeeded", `job: ${JSON.stringify(job)}`);
  await page.goto(new URL("/inbox", page.url()).href);
  await page
    .getByTestId("inbox-row")
    .filter({ hasText: name })
    .getByRole("button", { name: `Choose archive for ${name}…` })
    .click();
  await page.getByRole("dialog").waitFor();
  await page.keyboard.type(archiveName);
  await page.keyboard.press("Enter");
  await page.getByText("Inbox is clear").waitFor();
  return kestrova.invoke("get_document", { id: saved.id });
}
