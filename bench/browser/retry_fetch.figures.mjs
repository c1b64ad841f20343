// Browser figures of what the page reads while it processes documents, on a
// library of its own with the sidecar running: the Work Inbox's "Retry failed"
// runs the archive pipeline again over failed jobs whose documents each carry
// an expiry date (so each leaves a suggested reminder), in a library of 100
// reminders and in one of 5,000. The figure is every byte the page's
// commands answered while the jobs ran, per processed document: it should not
// grow with the number of reminders.
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { setTimeout as pause } from "node:timers/promises";
import { openPage } from "../../e2e/support/browser.mjs";
import {
  makeHome,
  removeHome,
  startKestrova,
} from "../../e2e/support/kestrova.mjs";
import { readyLibrary } from "../../e2e/support/library.mjs";
import { textPdf } from "../../e2e/support/pdf.mjs";

const REMINDERS = [100, 5000];
const DOCUMENTS = { full: 150, quick: 30 };
// How long the retried jobs may take before the figure is given up.
const FINISH_LIMIT_MS = 300_000;
const KIB = 1024;

// Reminders of the kind a year of use leaves: follow-ups with notes, spread
// over the archives, `size` of them.
async function fillReminders(kestrova, archiveIds, size) {
  for (let i = 0; i < size; i += 1)
    await kestrova.invoke("create_reminder", {
      archiveId: archiveIds[i % archiveIds.length],
      reminderType: "follow_up",
      title: `Follow up on invoice ${1000 + i} with the client`,
      dueDate: `20${27 + (i % 3)}-${String((i % 12) + 1).padStart(2, "0")}-15`,
      notes: `Asked by phone on the ${(i % 28) + 1}th; send the signed copy back.`,
    });
}

// `count` PDFs filed into the archive, each with an expiry date, and a failed
// job for each, as a year-old library's interrupted work leaves them.
async function failedDocuments(
  kestrova,
  { home, storage, archiveId },
  count,
  tag,
) {
  const folder = join(home, `scans-${tag}`);
  await mkdir(folder, { recursive: true });
  for (let i = 0; i < count; i += 1) {
    const path = join(folder, `permit-${tag}-${i}.pdf`);
    const lines = [
      `Residence permit ${tag} ${i}`,
      `Holder: Client ${i}`,
      `Expiry date: 2031-0${(i % 9) + 1}-12`,
    ];
    await writeFile(path, textPdf(lines), "latin1");
    const doc = await kestrova.invoke("ingest_file", {
      payload: { archiveId, sourcePath: path },
      storageRoot: storage,
    });
    const job = await kestrova.invoke("create_processing_job", {
      payload: {
        documentId: doc.id,
        archiveId,
        jobType: "ocr",
        stage: "extract_text",
        payload: {
          source: "archive_detail_upload",
          skipAi: true,
          relativePath: doc.relativePath,
        },
      },
    });
    await kestrova.invoke("update_processing_job", {
      id: job.id,
      payload: { status: "failed", error: "Interrupted" },
    });
  }
}

// Retries every failed job from the Work Inbox and answers the bytes the
// page's commands answered until the last job ended, and how many ended.
async function measureRetry(browser, kestrova, count) {
  const { page, context } = await openPage(browser, kestrova.address, {
    path: "/processing",
  });
  try {
    await page
      .locator('[data-testid="processing-page"][data-ready="true"]')
      .waitFor();
    const retry = page.getByRole("button", {
      name: `Retry failed (${count})`,
    });
    await retry.waitFor();
    let bytes = 0;
    let ended = 0;
    let measuring = true;
    page.on("requestfinished", async (request) => {
      if (!measuring || !new URL(request.url()).pathname.startsWith("/ipc/"))
        return;
      const { responseBodySize } = await request.sizes();
      bytes += responseBodySize;
      if (new URL(request.url()).pathname === "/ipc/update_processing_job") {
        const status = request.postDataJSON()?.payload?.status;
        if (status === "succeeded" || status === "failed") ended += 1;
      }
    });
    const start = Date.now();
    await retry.click();
    while (ended < count && Date.now() - start < FINISH_LIMIT_MS)
      await pause(200);
    measuring = false;
    return { bytes, ended };
  } finally {
    await context.close();
  }
}

// Bytes per processed document in a library of `size` reminders and four
// archives, made for it alone so that the libraries differ in nothing else.
async function bytesPerDocument(browser, size, documents) {
  const home = await makeHome();
  const kestrova = await startKestrova(home);
  try {
    const storage = await readyLibrary(kestrova, home);
    const archiveIds = [];
    for (const name of ["Moreau", "Dupont", "Leclerc", "Nguyen"])
      archiveIds.push(
        (
          await kestrova.invoke("create_archive", {
            payload: { name: `${name} family`, type: "person" },
          })
        ).id,
      );
    await fillReminders(kestrova, archiveIds, size);
    await failedDocuments(
      kestrova,
      { home, storage, archiveId: archiveIds[0] },
      documents,
      size,
    );
    const { bytes, ended } = await measureRetry(browser, kestrova, documents);
    console.error(
      `[bench] retry: ${ended} of ${documents} jobs ended with ${size} reminders`,
    );
    if (ended < documents)
      throw new Error(`only ${ended} of ${documents} retried jobs ended`);
    return bytes / documents / KIB;
  } finally {
    await kestrova.stop();
    await removeHome(home);
  }
}

export default async function retryFetch(ctx) {
  const documents = DOCUMENTS[ctx.quick ? "quick" : "full"];
  const browser = ctx.page.context().browser();
  const [small, large] = REMINDERS;
  const row = (size, value) => ({
    name: `retry: bytes fetched per processed document, ${size} reminders`,
    value,
    unit: "KiB",
    ownLibrary: true,
  });
  const reference = await bytesPerDocument(browser, small, documents);
  return [
    row(small, reference),
    {
      ...row(large, await bytesPerDocument(browser, large, documents)),
      referenceName: `${small} reminders`,
      reference,
      ratioTarget: 1.25,
    },
  ];
}
