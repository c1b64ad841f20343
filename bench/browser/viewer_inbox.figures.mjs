// Browser figures of the document viewer and the inbox page: the first page
// of a 100-page PDF, and the inbox list and its filing suggestions with 50
// files waiting among the whole library.
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { textPdfPages } from "../../e2e/support/pdf.mjs";
import { freshFrame } from "./timing.mjs";

const VIEWER_RUNS = 8;
const INBOX_RUNS = 8;
const INBOX_FILES = 50;
const PDF_PAGES = 100;

// A PDF of `count` pages of thirty lines of text.
function longPdf(count) {
  return textPdfPages(
    Array.from({ length: count }, (_, page) =>
      Array.from(
        { length: 30 },
        (_, line) =>
          `Page ${page + 1}, line ${line + 1}: rent, charges and the terms of the lease`,
      ),
    ),
  );
}

// Milliseconds from a route change inside the page until `selector` is in the
// document and a frame has been painted with it.
function timedVisit(page, path, selector) {
  return page.evaluate(
    ({ path, selector }) =>
      new Promise((resolve, reject) => {
        const start = performance.now();
        const done = () => {
          if (!document.querySelector(selector)) return false;
          observer.disconnect();
          clearTimeout(limit);
          requestAnimationFrame(() => resolve(performance.now() - start));
          return true;
        };
        const observer = new MutationObserver(done);
        observer.observe(document.body, {
          subtree: true,
          childList: true,
          attributes: true,
        });
        const limit = setTimeout(() => {
          observer.disconnect();
          reject(new Error(`${selector} did not appear within 30 s`));
        }, 30_000);
        const entry = {
          usr: null,
          key: Math.random().toString(36).slice(2),
          idx: history.length,
        };
        history.pushState(entry, "", path);
        window.dispatchEvent(new PopStateEvent("popstate", { state: entry }));
        done();
      }),
    { path, selector },
  );
}

async function viewerFigures(ctx, files) {
  const storageRoot = await ctx.invoke("get_storage_root");
  const [archive] = await ctx.invoke("list_archives");
  const pdfPath = join(files, "bench-lease-100-pages.pdf");
  await writeFile(pdfPath, longPdf(PDF_PAGES), "latin1");
  const doc = await ctx.invoke("ingest_file", {
    payload: { archiveId: archive.id, sourcePath: pdfPath },
    storageRoot,
  });
  const samplesMs = [];
  try {
    await freshFrame(ctx.page, new URL(ctx.address).origin);
    for (let run = 0; run < VIEWER_RUNS; run += 1) {
      // Another page first, so that the viewer opens afresh.
      await timedVisit(
        ctx.page,
        "/processing",
        '[data-testid="processing-page"]',
      );
      samplesMs.push(
        await timedVisit(
          ctx.page,
          `/archives/${archive.id}?doc=${doc.id}`,
          '[data-rendered-page="1"]',
        ),
      );
    }
  } finally {
    // Purged, not trashed, also after a failure: the cached library's files
    // are used again by the next run, whose import of the same file would
    // find this one in its place.
    await ctx.invoke("purge_document", { id: doc.id, storageRoot });
  }
  return { name: "viewer: page 1 of a 100-page PDF", samplesMs, targetMs: 500 };
}

async function inboxFigures(ctx, files) {
  const storageRoot = await ctx.invoke("get_storage_root");
  const archives = await ctx.invoke("list_archives");
  const added = [];
  const list = [];
  const suggestions = [];
  try {
    await addInboxFiles(ctx, files, archives, storageRoot, added);
    for (let run = 0; run < INBOX_RUNS; run += 1) {
      await freshFrame(ctx.page, new URL(ctx.address).origin);
      list.push(
        await timedVisit(ctx.page, "/inbox", '[data-list-ready="true"]'),
      );
      await freshFrame(ctx.page, new URL(ctx.address).origin);
      suggestions.push(
        await timedVisit(ctx.page, "/inbox", '[data-suggestions-ready="true"]'),
      );
    }
  } finally {
    for (const id of added)
      await ctx.invoke("purge_document", { id, storageRoot });
  }
  return [
    { name: "inbox: 50 files listed", samplesMs: list, targetMs: 300 },
    {
      name: "inbox: filing suggestions shown",
      samplesMs: suggestions,
      targetMs: 1000,
    },
  ];
}

// Puts INBOX_FILES processed files in the inbox, each naming an archive;
// their ids go into `added` as they come.
async function addInboxFiles(ctx, files, archives, storageRoot, added) {
  for (let i = 0; i < INBOX_FILES; i += 1) {
    const path = join(files, `bench-inbox-${i}.pdf`);
    await writeFile(
      path,
      longPdf(1).replace("Page 1,", `Inbox ${i},`),
      "latin1",
    );
    const doc = await ctx.invoke("ingest_inbox_file", {
      sourcePath: path,
      storageRoot,
    });
    added.push(doc.id);
    const archive = archives[(i * 17) % archives.length];
    await ctx.invoke("update_document_ocr", {
      id: doc.id,
      status: "done",
      text: `Inbox file ${i}`,
      fields: JSON.stringify({
        names: [{ value: archive.name, confidence: 0.9, needsReview: false }],
        // Half of them carry the address their archive's documents hold.
        emails: [
          {
            value:
              i % 2 === 0 && archive.fields.email
                ? archive.fields.email
                : `client${i}@example.com`,
            confidence: 0.9,
            needsReview: false,
          },
        ],
        phones: [],
        addresses: [],
        dates: [],
        amounts: [],
        idNumbers: [],
      }),
    });
  }
}

export default async function viewerAndInbox(ctx) {
  const files = join(ctx.home, "bench-viewer-inbox");
  await mkdir(files, { recursive: true });
  return [await viewerFigures(ctx, files), ...(await inboxFigures(ctx, files))];
}
