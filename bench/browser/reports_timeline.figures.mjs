// The reports and the timeline on the bench library, each opened from the
// insights page's cards with an empty query cache. The timeline is given the
// program's first 5,000 documents: the list command is asked for no more.
import { clickToReady, clickToStages, freshFrame } from "./timing.mjs";

const REPORT_ROWS_READY =
  '[data-testid="reports-page"][data-loaded="true"] [data-testid="expiry-row"]';
// The page shows its first rows while it reads the rest a page at a time;
// it is loaded once every page is read.
const TIMELINE_FIRST_ROWS =
  '[data-testid="timeline-page"] [data-testid="timeline-entry"]';
const TIMELINE_READY =
  '[data-testid="timeline-page"][data-loaded="true"] [data-testid="timeline-entry"]';
const TIMELINE_DOCUMENTS = 5000;

async function openInsights(page, origin) {
  await freshFrame(page, origin);
  await page.locator('aside a[href="/insights"]').click();
  await page.locator('main a[href="/reports"]').waitFor();
}

// How many timeline rows are drawn, and how many of them are in the window.
function timelineRowsDrawn(page) {
  return page.evaluate(() => {
    const rows = [
      ...document.querySelectorAll(
        '[data-testid="timeline-page"] [role="listitem"]',
      ),
    ];
    const inView = rows.filter((row) => {
      const box = row.getBoundingClientRect();
      return box.bottom > 0 && box.top < window.innerHeight;
    });
    return { drawn: rows.length, inView: inView.length };
  });
}

export default async function reportsTimelineFigures({
  page,
  address,
  samples,
}) {
  const origin = new URL(address).origin;
  // The page reads its documents a page at a time: each read is cut at the
  // same 5,000th document.
  await page.route("**/ipc/list_all_documents", (route) => {
    const args = JSON.parse(route.request().postData() || "{}");
    const offset = args.offset ?? 0;
    const limit = Math.max(
      0,
      Math.min(args.limit ?? TIMELINE_DOCUMENTS, TIMELINE_DOCUMENTS - offset),
    );
    return route.continue({ postData: JSON.stringify({ ...args, limit }) });
  });

  const reports = [];
  const firstRows = [];
  const timeline = [];
  for (let i = 0; i < samples; ++i) {
    await openInsights(page, origin);
    reports.push(
      await clickToReady(page, 'main a[href="/reports"]', REPORT_ROWS_READY),
    );
    await openInsights(page, origin);
    const [first, all] = await clickToStages(page, 'main a[href="/timeline"]', [
      TIMELINE_FIRST_ROWS,
      TIMELINE_READY,
    ]);
    firstRows.push(first);
    timeline.push(all);
    const { drawn, inView } = await timelineRowsDrawn(page);
    if (drawn > inView + 8)
      throw new Error(
        `the timeline drew ${drawn} rows with ${inView} in view: more than 8 past them`,
      );
  }
  await page.unroute("**/ipc/list_all_documents");
  return [
    { name: "reports expiry rows shown", samplesMs: reports, targetMs: 600 },
    {
      name: "timeline first rows shown",
      samplesMs: firstRows,
      targetMs: 100,
    },
    {
      name: "timeline of 5,000 documents shown",
      samplesMs: timeline,
      targetMs: 100,
    },
  ];
}
