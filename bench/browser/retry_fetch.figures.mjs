// Browser figures of what the page reads while it processes documents, on a
// library of its own with the sidecar running: the Work Inbox's "Retry failed"
// runs the archive pipeline again over failed jobs whose documents each carry
// an expiry date (so each leaves a suggested reminder), in a library of 100
// reminders and in one of 5,000. The figure is every byte the page's
// commands answered while the jobs ran, per processed document: it should not
// grow with the number of reminders. It is measured twice: with the page left
// on the Work Inbox, and with the page moved to the Tasks tab of the archive
// whose documents are processed, which shows that archive's reminders.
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
import { visit } from "../../e2e/support/navigation.mjs";
import { textPdf } from "../../e2e/support/pdf.mjs";

const REMINDERS = [100, 5000];
// The reminders of the archive whose documents are processed, the same in
// either library: a library grows by its other clients' reminders.
const OPEN_ARCHIVE_REMINDERS = 25;
const DOCUMENTS = { full: 150, quick: 30 };
// How long the retried jobs may take before the figure is given up.
const FINISH_LIMIT_MS = 300_000;
const KIB = 1024;

// Reminders of the kind a year of use leaves: follow-ups with notes, `size` of
// them, OPEN_ARCHIVE_REMINDERS in the first archive and the rest spread over
// the others.
async function fillReminders(kestrova, archiveIds, size) {
  const [open, ...others] = archiveIds;
  for (let i = 0; i < size; i += 1)
    await kestrova.invoke("create_reminder", {
      archiveId: i < OPEN_ARCHIVE_REMINDERS ? open : others[i % others.length],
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

// Retries every failed job from the Work Inbox, then lets `settle(page)`, if
// given, take the page where it stays while the jobs run. Answers the bytes
// the page's commands answered from then until the last job ended, how many
// jobs ended in that time and how many ended in all.
async function measureRetry(browser, kestrova, count, settle) {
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
    let endedBefore = 0;
    let measuring = !settle;
    page.on("requestfinished", async (request) => {
      if (!new URL(request.url()).pathname.startsWith("/ipc/")) return;
      const { responseBodySize } = await request.sizes();
      if (measuring) bytes += responseBodySize;
      if (new URL(request.url()).pathname === "/ipc/update_processing_job") {
        const status = request.postDataJSON()?.payload?.status;
        if (status === "succeeded" || status === "failed") ended += 1;
      }
    });
    const start = Date.now();
    await retry.click();
    if (settle) {
      await settle(page);
      endedBefore = ended;
      measuring = true;
    }
    while (ended < count && Date.now() - start < FINISH_LIMIT_MS)
      await pause(200);
    measuring = false;
    return { bytes, measured: ended - endedBefore, ended };
  } finally {
    await context.close();
  }
}

// Moves the page, as its own links do, to the Tasks tab of the archive and
// waits until the tab shows its reminders.
const tasksTabOf = (archiveId) => async (page) => {
  await visit(page, `/archives/${archiveId}?tab=tasks`);
  await page.getByRole("group", { name: "Tasks", exact: true }).waitFor();
};

// Bytes per processed document in a library of `size` reminders and four
// archives, made for it alone so that the libraries differ in nothing else;
// `settleOn(archiveId)`, if given, tells where the page waits while the
// documents of that archive are processed.
async function bytesPerDocument(browser, size, documents, settleOn) {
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
    const { bytes, measured, ended } = await measureRetry(
      browser,
      kestrova,
      documents,
      settleOn?.(archiveIds[0]),
    );
    console.error(
      `[bench] retry: ${ended} of ${documents} jobs ended with ${size} reminders, ${measured} of them measured`,
    );
    if (ended < documents)
      throw new Error(`only ${ended} of ${documents} retried jobs ended`);
    if (measured === 0)
      throw new Error("every job ended before the page settled");
    return bytes / measured / KIB;
  } finally {
    await kestrova.stop();
    await removeHome(home);
  }
}

export default async function retryFetch(ctx) {
  const documents = DOCUMENTS[ctx.quick ? "quick" : "full"];
  const browser = ctx.page.context().browser();
  const [small, large] = REMINDERS;
  // The two rows of the page waiting where `settleOn` takes it.
  const figures = async (label, settleOn) => {
    const row = (size, value) => ({
      name: `${label}: bytes fetched per processed document, ${size} reminders`,
      value,
      unit: "KiB",
      ownLibrary: true,
    });
    const reference = await bytesPerDocument(
      browser,
      small,
      documents,
      settleOn,
    );
    return [
      row(small, reference),
      {
        ...row(
          large,
          await bytesPerDocument(browser, large, documents, settleOn),
        ),
        referenceName: `${small} reminders`,
        reference,
        ratioTarget: 1.25,
      },
    ];
  };
  return [
    ...(await figures("retry")),
    ...(await figures("retry, the archive's Tasks tab open", tasksTabOf)),
  ];
}
