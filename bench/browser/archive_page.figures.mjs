// Browser figures of one archive's page on an archive of 1,000 documents:
// opened from the archives list with an empty query cache (header and the
// first rows painted, and the page's own "archiveOpen" sample), then the
// Overview and Insights tabs painted after a click.
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { clickToReady, freshFrame } from "./timing.mjs";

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

const lastArchiveOpen = (page) =>
  page.evaluate(() => {
    const samples = JSON.parse(
      localStorage.getItem("kestrova:perf-samples") ?? "{}",
    );
    return (samples.archiveOpen ?? []).at(-1);
  });

export default async function archivePageFigures(ctx) {
  const { page, address, samples } = ctx;
  const origin = new URL(address).origin;
  const { archive, storageRoot } = await bigArchive(ctx);
  const link = `[data-testid="archives-page"] a[href="/archives/${archive.id}"]`;
  const open = [];
  const openSample = [];
  const overview = [];
  const insights = [];
  try {
    for (let i = 0; i < samples; ++i) {
      await freshFrame(page, origin);
      await page.locator('aside a[href="/archives"]').click();
      await page.locator(link).waitFor();
      open.push(await clickToReady(page, link, ROWS_READY));
      openSample.push(await lastArchiveOpen(page));
      overview.push(
        await clickToReady(page, '[data-tab="overview"]', OVERVIEW_READY),
      );
      insights.push(
        await clickToReady(page, '[data-tab="insights"]', INSIGHTS_READY),
      );
    }
  } finally {
    await ctx.invoke("trash_archive", { id: archive.id });
    await ctx.invoke("purge_archive", { id: archive.id, storageRoot });
  }
  return [
    {
      name: `archive of ${documentsFor(ctx)}: header and first rows painted`,
      samplesMs: open,
      targetMs: 500,
    },
    {
      name: `archive of ${documentsFor(ctx)}: archiveOpen sample`,
      samplesMs: openSample,
      targetMs: 500,
    },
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
  ];
}
