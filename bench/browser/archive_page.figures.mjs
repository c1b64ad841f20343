// Browser figures of one archive's page on an archive of 1,000 documents:
// opened from the archives list with an empty query cache (header and the
// first rows painted, and the page's own "archiveOpen" sample), then the
// Overview and Insights tabs painted after a click; last, files added through
// "Add files", timed by the page's own "uploadSafeSave" sample.
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import {
  budgetFigure,
  forgetPageSamples,
  recordedPageSample,
} from "./budgets.mjs";
import { clickToReady, commandsQuiet, freshFrame } from "./timing.mjs";

// A smoke run (quick) fills a smaller archive: the import dominates its time.
const documentsFor = (ctx) => (ctx.quick ? 200 : 1000);
const TYPES = ["passport", "invoice", "contract", "permit", "other"];

const ROWS_READY =
  '[data-testid="archive-page"][data-documents-ready="true"] [data-testid="document-row"]';
const OVERVIEW_READY =
  '[data-testid="overview-tab"] [data-testid="composition"]';
const INSIGHTS_READY =
  '[data-testid="insights-tab"] [data-testid="archive-timeline"]';

function fieldsOf(i) {
  const value = (v) => ({
    value: v,
    confidence: 0.9,
    needsReview: i % 7 === 0,
  });
  return JSON.stringify({
    names: [value(i % 2 ? "Marie Dupont" : "marie  dupont")],
    emails: [value(i % 50 === 0 ? `m${i}@example.com` : "marie@example.com")],
    phones: [],
    addresses: [],
    dates: [],
    amounts: [],
    idNumbers: [],
  });
}

// An archive of `documentsFor(ctx)` processed files with fields, types and dates.
async function bigArchive(ctx) {
  const storageRoot = await ctx.invoke("get_storage_root");
  const archive = await ctx.invoke("create_archive", {
    payload: { name: `Bench archive of ${documentsFor(ctx)}`, type: "person" },
  });
  const folder = join(ctx.home, "bench-archive-files");
  await mkdir(folder, { recursive: true });
  for (let i = 0; i < documentsFor(ctx); i += 1) {
    const path = join(folder, `letter-${i}.txt`);
    await writeFile(path, `Letter ${i} to Marie Dupont`);
    const doc = await ctx.invoke("ingest_file", {
      payload: { archiveId: archive.id, sourcePath: path },
      storageRoot,
    });
    await ctx.invoke("update_document_ocr", {
      id: doc.id,
      status: "done",
      text: `Letter ${i} to Marie Dupont`,
      fields: fieldsOf(i),
    });
    await ctx.invoke("update_document_classification", {
      id: doc.id,
      documentType: TYPES[i % TYPES.length],
    });
  }
  return { archive, storageRoot };
}

// The page's "uploadSafeSave" sample of each of `count` new files added
// through "Add files" (a prompt in a browser) on the open archive page.
async function uploadSamples(ctx, count) {
  const { page } = ctx;
  const folder = join(ctx.home, "bench-uploads");
  await mkdir(folder, { recursive: true });
  const samples = [];
  for (let i = 0; i < count; ++i) {
    const path = join(folder, `upload-${i}.txt`);
    await writeFile(path, `Upload ${i} for Marie Dupont`);
    // The previous file's processing and refreshed list are done first.
    await commandsQuiet(page);
    await forgetPageSamples(page, "uploadSafeSave");
    page.once("dialog", (dialog) => dialog.accept(path));
    await page.getByRole("button", { name: "Add files", exact: true }).click();
    samples.push(await recordedPageSample(page, "uploadSafeSave"));
  }
  return samples;
}

export default async function archivePageFigures(ctx) {
  const { page, address, samples } = ctx;
  const origin = new URL(address).origin;
  const { archive, storageRoot } = await bigArchive(ctx);
  const link = `[data-testid="archives-page"] a[href="/archives/${archive.id}"]`;
  const open = [];
  const openSample = [];
  const overview = [];
  const insights = [];
  const upload = [];
  try {
    for (let i = 0; i < samples; ++i) {
      await freshFrame(page, origin);
      await page.locator('aside a[href="/archives"]').click();
      // The list shows its first rows while it reads the rest; the click
      // waits for the whole list, as a person choosing from it would.
      await page
        .locator('[data-testid="archives-page"][data-loaded="true"]')
        .waitFor();
      await page.locator(link).waitFor();
      await forgetPageSamples(page, "archiveOpen");
      open.push(await clickToReady(page, link, ROWS_READY));
      openSample.push(await recordedPageSample(page, "archiveOpen"));
      overview.push(
        await clickToReady(page, '[data-tab="overview"]', OVERVIEW_READY),
      );
      insights.push(
        await clickToReady(page, '[data-tab="insights"]', INSIGHTS_READY),
      );
    }
    upload.push(...(await uploadSamples(ctx, samples)));
  } finally {
    await ctx.invoke("trash_archive", { id: archive.id });
    await ctx.invoke("purge_archive", { id: archive.id, storageRoot });
  }
  return [
    {
      name: `archive of ${documentsFor(ctx)}: header and first rows painted`,
      samplesMs: open,
      targetMs: 100,
    },
    budgetFigure(
      "archiveOpen",
      openSample,
      `archive of ${documentsFor(ctx)}, the page's sample`,
    ),
    {
      name: `archive of ${documentsFor(ctx)}: Overview painted after a click`,
      samplesMs: overview,
      targetMs: 100,
    },
    {
      name: `archive of ${documentsFor(ctx)}: Insights painted after a click`,
      samplesMs: insights,
      targetMs: 100,
    },
    budgetFigure(
      "uploadSafeSave",
      upload,
      `a file added to the archive of ${documentsFor(ctx)}, the page's sample`,
    ),
  ];
}
