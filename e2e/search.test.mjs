import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { dateIn } from "./support/dates.mjs";
import { fileDocument, readyLibrary } from "./support/library.mjs";
import {
  CLASSIFYING_ANSWER,
  LEASE_PAGES,
  processedPdf,
} from "./support/processed.mjs";
import { newSession, screenshotBothSchemes } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

async function libraryWithLease(t) {
  const session = await newSession(t, browser, {
    prepare: (home) =>
      writeFile(
        join(home, "res", "ollama.script.json"),
        JSON.stringify({ reply: CLASSIFYING_ANSWER }),
      ),
  });
  const { kestrova, home } = session;
  await readyLibrary(kestrova, home, { active_model: "qwen3:8b" });
  const archive = await kestrova.invoke("create_archive", {
    payload: { name: "Marie Dupont", type: "person" },
  });
  const { page, errors } = await session.open();
  await page.getByRole("link", { name: "Archives" }).first().waitFor();
  const doc = await processedPdf(
    { page, kestrova, home },
    { name: "lease.pdf", pages: LEASE_PAGES, archiveName: archive.name },
  );
  return { session, kestrova, page, errors, archive, doc };
}

async function openSearch(page) {
  await page.getByRole("link", { name: "Search", exact: true }).click();
  const box = page.getByRole("searchbox", {
    name: "Search archives and documents…",
  });
  await box.waitFor();
  // The box has the focus when the page opens.
  await page.waitForFunction(() =>
    document.activeElement?.matches('input[type="search"]'),
  );
  return box;
}

const hits = (page) => page.getByTestId("search-hit");

// Searches `query` until the vector index answers it (30 s at most).
async function semanticHit(page, box, query) {
  const deadline = Date.now() + 30_000;
  for (;;) {
    await box.fill(query);
    await page
      .locator(`[data-query="${query}"], :text("No results for")`)
      .first()
      .waitFor();
    if ((await hits(page).count()) > 0) break;
    assert.ok(Date.now() < deadline, "the vector index never answered");
    await box.fill("");
  }
  await hits(page).first().locator('[data-source="semantic"]').waitFor();
}

test("a processed PDF is found by a word of its text and by meaning, filtered, saved and previewed", async (t) => {
  const { session, kestrova, page, errors, doc } = await libraryWithLease(t);
  const box = await openSearch(page);

  // By a word of its text: the word in bold, "Text" as the match.
  await page.keyboard.type("monthly");
  const hit = hits(page).first();
  await hit.waitFor();
  assert.equal(await hits(page).count(), 1);
  assert.match(await hit.textContent(), /lease\.pdf/);
  assert.equal(await hit.locator("strong").first().textContent(), "monthly");
  await hit.locator('[data-source="ocr"]').getByText("Text").waitFor();

  // By meaning: no word in common, found by the vector index alone once
  // its vectors, written in the background after filing, are in.
  await semanticHit(page, box, "apartment tenancy");
  const sources = await hits(page)
    .first()
    .locator("[data-source]")
    .evaluateAll((badges) => badges.map((b) => b.dataset.source));
  assert.deepEqual(sources, ["semantic"]);

  // A file-type filter that no hit has empties the list.
  await box.fill("monthly");
  await hits(page).first().waitFor();
  await page.getByRole("button", { name: "Filters" }).click();
  await page.getByRole("checkbox", { name: "Excel" }).check();
  await page.getByText('No results for "monthly"').waitFor();
  await page.getByText("Try removing some filters").waitFor();
  await page.getByRole("checkbox", { name: "Excel" }).uncheck();
  await page.getByRole("checkbox", { name: "PDF" }).check();
  await hits(page).first().waitFor();
  await page
    .getByTestId("search-total")
    .getByText("1 result (filtered)")
    .waitFor();

  // Saved with the query as typed and the filter; Enter saves.
  await box.fill("monthly ");
  await page.getByRole("button", { name: "Save view" }).click();
  await page
    .getByRole("textbox", { name: "Name this view…" })
    .fill("Rent PDFs");
  await page.keyboard.press("Enter");
  await page.getByRole("button", { name: "Rent PDFs", exact: true }).waitFor();
  const [view] = await kestrova.invoke("list_saved_views", { page: "search" });
  assert.deepEqual(JSON.parse(view.config), {
    query: "monthly ",
    filter: { fileTypes: ["pdf"] },
  });

  // After a reload the view brings back both.
  await page.reload();
  await page.getByRole("button", { name: "Rent PDFs", exact: true }).click();
  assert.equal(await box.inputValue(), "monthly ");
  await page
    .getByTestId("filter-chips")
    .getByText("PDF", { exact: true })
    .waitFor();
  await hits(page).first().waitFor();

  // A hit opens the inline viewer beside the list.
  await hits(page).first().click();
  const viewer = page.getByTestId("document-viewer");
  await viewer.waitFor();
  assert.equal(await viewer.getAttribute("role"), "region");
  await viewer.locator('[data-rendered-page="1"]').waitFor({ timeout: 60_000 });
  assert.equal(await hits(page).first().getAttribute("aria-current"), "true");
  assert.equal(new URL(page.url()).pathname, "/search");
  await screenshotBothSchemes(page, "search-preview");

  await viewer.getByRole("button", { name: "Open in archive" }).click();
  await page.waitForURL((url) => url.searchParams.get("doc") === doc.id);
  assert.deepEqual(errors, []);
  void session;
});

test("a date range that ends today keeps a document uploaded today without a file date", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  await readyLibrary(kestrova, home);
  const archive = await kestrova.invoke("create_archive", {
    payload: { name: "Marie Dupont", type: "person" },
  });
  const source = join(home, "incoming", "rent.txt");
  await mkdir(join(home, "incoming"), { recursive: true });
  await writeFile(source, "The monthly rent is 1250 EUR");
  const storageRoot = (await kestrova.invoke("get_settings")).storage_root;
  const doc = await kestrova.invoke("ingest_file", {
    payload: { archiveId: archive.id, sourcePath: source },
    storageRoot,
  });
  assert.equal(doc.fileDate, null);
  await kestrova.invoke("update_document_ocr", {
    id: doc.id,
    status: "done",
    text: "The monthly rent is 1250 EUR",
  });

  const { page, errors } = await session.open();
  const box = await openSearch(page);
  await box.fill("monthly");
  await hits(page).first().waitFor();
  await page.getByRole("button", { name: "Filters" }).click();
  await page.getByLabel("From", { exact: true }).fill(dateIn(-7));
  await page.getByLabel("To", { exact: true }).fill(dateIn(0));
  await page
    .getByTestId("search-total")
    .getByText("1 result (filtered)")
    .waitFor();
  await hits(page).getByText("rent.txt").waitFor();
  // A range that ended yesterday leaves it out.
  await page.getByLabel("To", { exact: true }).fill(dateIn(-1));
  await page.getByText('No results for "monthly"').waitFor();
  assert.deepEqual(errors, []);
});

test("after a backup is restored the index is rebuilt and a document is found by meaning again", async (t) => {
  const { session, kestrova, page } = await libraryWithLease(t);
  const { home } = session;
  let box = await openSearch(page);
  await semanticHit(page, box, "apartment tenancy");

  const backups = join(home, "backups");
  await mkdir(backups, { recursive: true });
  const { backupDir } = await kestrova.invoke("create_backup", {
    destParent: backups,
  });
  const restoredRoot = join(home, "Restored");
  await kestrova.invoke("restore_backup", {
    backupDir,
    newRoot: restoredRoot,
  });
  // The restore takes effect at the next start, in a root without vectors.
  const restarted = await session.restart();
  assert.equal(
    (await restarted.invoke("get_settings")).storage_root,
    restoredRoot,
  );
  const reopened = await session.open();
  await reopened.page.getByRole("link", { name: "Archives" }).first().waitFor();

  // The rebuild runs as one job that ends; then the meaning finds it again.
  const deadline = Date.now() + 90_000;
  for (;;) {
    const jobs = await restarted.invoke("list_processing_jobs", {});
    const rebuild = jobs.find((j) => j.jobType === "reindex");
    if (rebuild?.status === "succeeded") break;
    assert.notEqual(rebuild?.status, "failed", JSON.stringify(rebuild));
    assert.ok(Date.now() < deadline, "the index was never rebuilt");
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
  assert.equal(
    (await restarted.invoke("get_settings")).vector_index_rebuild,
    "done",
  );
  box = await openSearch(reopened.page);
  await semanticHit(reopened.page, box, "apartment tenancy");
  assert.deepEqual(reopened.errors, []);
});

test("a search kept in the address comes back with Back and after a reload", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  const storage = await readyLibrary(kestrova, home);
  const acme = await kestrova.invoke("create_archive", {
    payload: { name: "Acme Logistics", type: "company" },
  });
  const ana = await kestrova.invoke("create_archive", {
    payload: { name: "Ana Li", type: "person" },
  });
  for (const [archive, name] of [
    [acme, "acme-invoice.pdf"],
    [ana, "payslip.pdf"],
  ])
    await fileDocument(kestrova, {
      home,
      storage,
      archiveId: archive.id,
      name,
      text: `${name}: paid by Acme & Sons`,
    });

  const { page, errors } = await session.open();
  const box = await openSearch(page);
  await box.fill("Acme & Sons");
  await box.press("Enter");
  await page.getByRole("button", { name: "Filters" }).click();
  await page.getByLabel("Company", { exact: true }).check();
  const results = page.locator('[data-testid="search-results"]');
  // Only the company's invoice stays, whatever else matched.
  const onlyTheInvoice = async () => {
    await results.and(page.locator('[data-query="Acme & Sons"]')).waitFor();
    await hits(page).getByText("acme-invoice.pdf", { exact: true }).waitFor();
    assert.equal(
      await hits(page).getByText("payslip.pdf", { exact: true }).count(),
      0,
    );
  };
  await onlyTheInvoice();
  const address = new URL(page.url());
  assert.equal(address.searchParams.get("q"), "Acme & Sons");
  assert.deepEqual(address.searchParams.getAll("archiveType"), ["company"]);

  await hits(page).getByText("acme-invoice.pdf", { exact: true }).click();
  await page.getByRole("button", { name: "Open in archive" }).click();
  await page.waitForURL((url) => url.pathname === `/archives/${acme.id}`);
  await page.goBack();
  await page.waitForURL((url) => url.pathname === "/search");
  await onlyTheInvoice();
  assert.equal(await box.inputValue(), "Acme & Sons");
  await screenshotBothSchemes(page, "search-after-back");

  await page.reload();
  await onlyTheInvoice();
  assert.equal(await box.inputValue(), "Acme & Sons");

  // A search from the palette starts afresh: its query, without the filter
  // the page had before.
  await page.keyboard.press("Control+k");
  const palette = page.getByRole("dialog", {
    name: "Search archives, jump to a page, or run an action…",
  });
  await palette.getByRole("combobox").fill("payslip");
  await palette.locator('[data-item="search-docs"]').click();
  await palette.waitFor({ state: "detached" });
  await hits(page).getByText("payslip.pdf", { exact: true }).waitFor();
  assert.equal(await box.inputValue(), "payslip");
  await page.waitForURL((url) => url.search === "?q=payslip");

  // The sidebar's link opens an empty search, on screen as in the address.
  await page.getByRole("link", { name: "Search", exact: true }).click();
  await page.waitForURL((url) => url.pathname === "/search" && !url.search);
  await page.waitForFunction(
    () => document.querySelector('input[type="search"]')?.value === "",
  );
  await hits(page).first().waitFor({ state: "detached" });
  assert.deepEqual(errors, []);
});
