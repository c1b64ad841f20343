import assert from "node:assert/strict";
import { mkdir, rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { readyLibrary } from "./support/library.mjs";
import { visit } from "./support/navigation.mjs";
import { textPdfPages } from "./support/pdf.mjs";
import { newSession, screenshotPath } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

const LEASE = [
  ["Residential lease", "Between Marie Dupont and Bréval SARL"],
  [
    "Rent and charges",
    "The monthly rent is 1,250.00 EUR",
    "payable on the first day of each month",
  ],
  ["Signatures", "Signed in Lyon"],
];

// A library with archive "Marie Dupont" holding `files` ({name: bytes}).
async function library(t, options = {}) {
  const session = await newSession(t, browser, options);
  const { kestrova, home } = session;
  const storage = await readyLibrary(kestrova, home, {
    active_model: "qwen3:8b",
  });
  const archive = await kestrova.invoke("create_archive", {
    payload: { name: "Marie Dupont", type: "person" },
  });
  const outside = join(home, "scans");
  await mkdir(outside, { recursive: true });
  const upload = async (name, bytes) => {
    await writeFile(join(outside, name), bytes, "latin1");
    return kestrova.invoke("ingest_file", {
      payload: { archiveId: archive.id, sourcePath: join(outside, name) },
      storageRoot: storage,
    });
  };
  return { session, kestrova, storage, archive, upload };
}

async function viewerAt(page, archive, doc, query = "", state = null) {
  await visit(page, `/archives/${archive.id}?doc=${doc.id}${query}`, state);
  const viewer = page.getByTestId("document-viewer");
  await viewer.waitFor();
  return viewer;
}

test("a cited page opens with its excerpt marked; a page past the end opens page 1", async (t) => {
  const { session, archive, upload } = await library(t);
  const doc = await upload("lease.pdf", textPdfPages(LEASE));

  for (const colorScheme of ["light", "dark"]) {
    const { page, errors } = await session.open({ colorScheme });
    await page.getByRole("link", { name: "Archives" }).first().waitFor();
    const viewer = await viewerAt(page, archive, doc, "&page=2", {
      citationExcerpt: "monthly rent is 1,250.00 EUR payable",
    });
    await viewer.getByText("2 of 3").waitFor();
    // The first page of a run also waits for the renderer to start.
    await viewer
      .locator('[data-rendered-page="2"]')
      .waitFor({ timeout: 60_000 });
    const mark = viewer.locator("mark.kestrova-excerpt");
    await mark.first().waitFor();
    assert.match(await mark.first().textContent(), /monthly rent is/i);
    await page.screenshot({
      path: await screenshotPath(`viewer-cited-${colorScheme}`),
    });

    // Escape closes the overlay.
    await page.keyboard.press("Escape");
    await viewer.waitFor({ state: "detached" });
    assert.equal(new URL(page.url()).searchParams.get("doc"), null);

    const again = await viewerAt(page, archive, doc, "&page=5", {
      citationExcerpt: "monthly rent is",
    });
    await again.getByText("1 of 3").waitFor();
    await again.locator('[data-rendered-page="1"]').waitFor();
    assert.equal(await again.locator("mark").count(), 0);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

test("an edited name is confirmed and a misread date takes the model's correction", async (t) => {
  const { session, kestrova, archive, upload } = await library(t, {
    prepare: (home) =>
      writeFile(
        join(home, "res", "ollama.script.json"),
        JSON.stringify({ reply: '```json\n{"date": "2029-03-12"}\n```' }),
      ),
  });
  const doc = await upload("permit.pdf", textPdfPages([["Work permit"]]));
  await kestrova.invoke("update_document_fields", {
    id: doc.id,
    fieldsJson: JSON.stringify({
      names: [{ value: "Marie Dupond", confidence: 0.6, needsReview: false }],
      emails: [],
      phones: [],
      addresses: [],
      dates: [
        { value: "2O29-O3-l2", confidence: 0.4, needsReview: true, page: 1 },
      ],
      amounts: [],
      idNumbers: [],
    }),
  });

  const { page, errors } = await session.open();
  await page.getByRole("link", { name: "Archives" }).first().waitFor();
  const viewer = await viewerAt(page, archive, doc);

  const name = viewer.locator('[data-row="names:0"]');
  await name.getByRole("button", { name: "Edit Name" }).click();
  const input = name.getByRole("textbox", { name: "Name" });
  await input.fill("Marie Dupont");
  await input.press("Enter");
  await name.getByText("Confirmed").waitFor();
  await name.getByText("Marie Dupont", { exact: true }).waitFor();
  // Enter leaves the focus on the row, inside the viewer, not on the body.
  assert.equal(
    await name.evaluate((row) => row === document.activeElement),
    true,
  );

  const date = viewer.locator('[data-row="dates:0"]');
  await date.getByText("2029-03-12").waitFor();
  await page.screenshot({
    path: await screenshotPath("viewer-date-suggestion"),
  });
  await date.getByRole("button", { name: "Accept" }).click();
  await date.getByText("Confirmed").waitFor();

  const stored = await kestrova.invoke("get_document", { id: doc.id });
  assert.equal(stored.extractedFields.names[0].value, "Marie Dupont");
  assert.equal(stored.extractedFields.names[0].source, "user");
  assert.deepEqual(stored.extractedFields.dates[0], {
    value: "2029-03-12",
    confidence: 1,
    needsReview: false,
    page: 1,
    source: "user",
  });
  assert.deepEqual(errors, []);
});

test("a mail whose text was cut says so at its end, in the page's language", async (t) => {
  const { session, kestrova, archive, upload } = await library(t);
  const doc = await upload(
    "minutes.eml",
    "Subject: Minutes\r\n\r\nThe board met on Monday.\r\n",
  );
  await kestrova.invoke("update_document_ocr", {
    id: doc.id,
    status: "done",
    text: "Subject: Minutes\n\nThe board met on Monday.\n\n[…]",
  });

  const { page, errors } = await session.open();
  await page.getByRole("link", { name: "Archives" }).first().waitFor();
  const viewer = await viewerAt(page, archive, doc);
  await viewer.getByText("The board met on Monday.").waitFor();
  const cut = viewer.getByTestId("text-cut");
  assert.equal(
    await cut.textContent(),
    "The text stops here: the rest of the file could not be read (too long or damaged).",
  );
  assert.equal(await viewer.getByText("[…]").count(), 0);
  await page.screenshot({ path: await screenshotPath("viewer-text-cut") });
  assert.deepEqual(errors, []);
});

test("restoring the first version makes a third, processed like the first; a missing file is not accessible", async (t) => {
  const { session, kestrova, storage, archive, upload } = await library(t);
  const first = await upload(
    "lease.pdf",
    textPdfPages([["Lease, first draft"]]),
  );
  await kestrova.invoke("update_document_ocr", {
    id: first.id,
    status: "done",
    text: "Lease, first draft",
  });
  await kestrova.invoke("update_document_classification", {
    id: first.id,
    documentType: "contract",
    summary: "The first draft of the lease.",
  });
  const second = await upload("lease.pdf", textPdfPages([["Lease, signed"]]));
  assert.equal(second.version, 2);

  const { page, errors } = await session.open();
  await page.getByRole("link", { name: "Archives" }).first().waitFor();
  let viewer = await viewerAt(page, archive, second);
  await viewer.getByRole("button", { name: /Version history/ }).click();
  await viewer.getByText("v1", { exact: true }).waitFor();
  await viewer.getByRole("button", { name: "Restore this version" }).click();
  await viewer.waitFor({ state: "detached" });
  const [current] = await kestrova.invoke("list_documents", {
    archiveId: archive.id,
  });
  assert.equal(current.version, 3);
  // The same bytes as the first: its text and type come with them.
  assert.equal(current.ocrStatus, "done");
  assert.equal(current.ocrText, "Lease, first draft");
  assert.equal(current.documentType, "contract");
  assert.equal(current.summary, "The first draft of the lease.");
  const found = await kestrova.invoke("keyword_search", { query: "draft" });
  assert.ok(
    found.some((hit) => hit.documentId === current.id),
    JSON.stringify(found),
  );

  await rm(join(storage, current.relativePath));
  viewer = await viewerAt(page, archive, current);
  await viewer.getByText("File not accessible").waitFor();
  await viewer.getByText("The storage drive may not be mounted.").waitFor();
  await page.screenshot({ path: await screenshotPath("viewer-missing-file") });
  assert.deepEqual(errors, []);
});
