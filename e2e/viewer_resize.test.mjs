import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { readyLibrary } from "./support/library.mjs";
import { visit } from "./support/navigation.mjs";
import { slowPdfPages } from "./support/pdf.mjs";
import { newSession, screenshotPath } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

// Each time the viewer sizes its canvas to draw a page (the first `times`
// times), the preview pane becomes narrower or wider, as when a scrollbar
// comes or goes: the page is drawn again while the first drawing still runs.
function resizePaneWhenDrawing(page, times) {
  return page.evaluate((times) => {
    let left = times;
    let narrow = false;
    const observer = new MutationObserver((changes) => {
      const canvas = changes
        .map((c) => c.target)
        .find((node) => node.closest?.('[data-testid="pdf-page"]'));
      if (!canvas || left === 0) return;
      left -= 1;
      const pane = canvas.closest('[data-testid="pdf-page"]').parentElement;
      narrow = !narrow;
      pane.style.width = narrow
        ? `${pane.getBoundingClientRect().width - 48}px`
        : "";
      if (left === 0) observer.disconnect();
    });
    observer.observe(document.body, {
      subtree: true,
      attributes: true,
      attributeFilter: ["width"],
    });
  }, times);
}

test("a PDF opened at a page shows it while its pane changes width", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  const storage = await readyLibrary(kestrova, home);
  const archive = await kestrova.invoke("create_archive", {
    payload: { name: "Marie Dupont", type: "person" },
  });
  const outside = join(home, "scans");
  await mkdir(outside, { recursive: true });
  await writeFile(join(outside, "ledger.pdf"), slowPdfPages(5), "latin1");
  const doc = await kestrova.invoke("ingest_file", {
    payload: { archiveId: archive.id, sourcePath: join(outside, "ledger.pdf") },
    storageRoot: storage,
  });

  const { page, errors } = await session.open();
  await page.getByRole("link", { name: "Archives" }).first().waitFor();
  for (const number of [1, 2, 5]) {
    await resizePaneWhenDrawing(page, 3);
    await visit(
      page,
      `/archives/${archive.id}?tab=files&doc=${doc.id}&page=${number}`,
    );
    const viewer = page.getByTestId("document-viewer");
    await viewer.getByText(`${number} of 5`).waitFor();
    const shown = viewer.locator(`[data-rendered-page="${number}"]`);
    const failed = viewer.getByText(/Could not load PDF/);
    await shown.or(failed).waitFor({ timeout: 60_000 });
    assert.equal(await failed.count(), 0, `page ${number} failed to show`);
    await viewer.getByText(`Page ${number}`, { exact: true }).waitFor();
    if (number === 5)
      await page.screenshot({ path: await screenshotPath("viewer-resized") });
    await page.keyboard.press("Escape");
    await viewer.waitFor({ state: "detached" });
  }
  assert.deepEqual(errors, []);
});
