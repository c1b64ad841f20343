import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as pause } from "node:timers/promises";
import { launchBrowser } from "./support/browser.mjs";
import { readyLibrary } from "./support/library.mjs";
import { sharedNames } from "./support/names.mjs";
import { visit } from "./support/navigation.mjs";
import { textPdf } from "./support/pdf.mjs";
import {
  screenshotBothSchemes,
  sessionProcessingFiles,
} from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

// What the fake model answers every chat: the classification and the summary.
const MODEL_ANSWER = {
  document_type: "invoice",
  tags: ["plumbing", "2024"],
  summary: "Invoice for a boiler repair.",
};

// A library past onboarding with one archive; `script` is the fake model
// server's, `archive` the archive's payload.
async function library(t, { script = {}, archive = {} } = {}) {
  const session = await sessionProcessingFiles(t, browser, {
    reply: JSON.stringify(MODEL_ANSWER),
    ...script,
  });
  const { kestrova, home } = session;
  const storage = await readyLibrary(kestrova, home, {
    active_model: "qwen3:8b",
  });
  const created = await kestrova.invoke("create_archive", {
    payload: { name: "Marie Dupont", type: "person", ...archive },
  });
  const scans = join(home, "scans");
  await mkdir(scans, { recursive: true });
  const pdf = async (name, lines) => {
    const path = join(scans, name);
    await writeFile(path, textPdf(lines), "latin1");
    return path;
  };
  const { page, errors } = await session.open();
  await visit(page, `/archives/${created.id}`);
  await page.getByRole("heading", { name: "Marie Dupont" }).waitFor();
  return {
    session,
    kestrova,
    home,
    storage,
    archive: created,
    pdf,
    page,
    errors,
  };
}

// Picks `path` through the header's "Add files" (a prompt in a browser).
async function addFile(page, path) {
  page.once("dialog", (dialog) => dialog.accept(path));
  await page.getByRole("button", { name: "Add files", exact: true }).click();
}

const rows = (page) => page.getByTestId("document-row");

// Files `path` into the archive as a document already read: `text`, and
// `fields` (the extracted-field lists) as JSON.
async function addReadDocument(
  { kestrova, storage, archive },
  path,
  text,
  fields,
) {
  const doc = await kestrova.invoke("ingest_file", {
    payload: { archiveId: archive.id, sourcePath: path },
    storageRoot: storage,
  });
  await kestrova.invoke("update_document_ocr", {
    id: doc.id,
    status: "done",
    text,
    fields: JSON.stringify(fields),
  });
  return doc;
}

// Resolves once every processing job has ended, within 90 s.
async function jobsEnded(kestrova) {
  const deadline = Date.now() + 90_000;
  for (;;) {
    const jobs = await kestrova.invoke("list_processing_jobs", {});
    if (
      jobs.length > 0 &&
      jobs.every((j) => ["succeeded", "failed", "cancelled"].includes(j.status))
    )
      return jobs;
    assert.ok(
      Date.now() < deadline,
      `jobs still open: ${JSON.stringify(jobs)}`,
    );
    await pause(250);
  }
}

async function waitForRows(page, count, text) {
  const matching = text ? rows(page).filter({ hasText: text }) : rows(page);
  await page.waitForFunction(
    ({ count, text }) =>
      [...document.querySelectorAll('[data-testid="document-row"]')].filter(
        (row) => !text || row.textContent.includes(text),
      ).length === count,
    { count, text },
    { timeout: 90_000 },
  );
  return matching;
}

test("added PDFs reach Indexed and open in the viewer; a repeat is refused; two of three export as a ZIP", async (t) => {
  const { page, errors, pdf, home, archive } = await library(t);
  const invoice = await pdf("invoice.pdf", ["Invoice 117", "Boiler repair"]);
  const lease = await pdf("lease.pdf", ["Residential lease", "Lyon"]);
  await addFile(page, invoice);
  await rows(page).first().waitFor();
  await addFile(page, lease);
  await waitForRows(page, 2, "Indexed");

  await rows(page).filter({ hasText: "lease.pdf" }).click();
  const viewer = page.getByTestId("document-viewer");
  await viewer.getByText("1 of 1").waitFor();
  const opened = new URL(page.url());
  assert.equal(opened.searchParams.get("tab"), "files");
  assert.ok(opened.searchParams.get("doc"), `doc in ${page.url()}`);
  await screenshotBothSchemes(page, "archive-files-viewer");
  await page.keyboard.press("Escape");
  await page.getByTestId("document-viewer").waitFor({ state: "detached" });
  assert.equal(new URL(page.url()).searchParams.get("doc"), null);

  await addFile(page, invoice);
  await page.getByText("Already exists in this archive").waitFor();
  assert.equal(await page.getByTestId("pending-upload").count(), 0);

  const notes = join(home, "scans", "notes.txt");
  await writeFile(notes, "call back on Monday");
  await addFile(page, notes);
  await waitForRows(page, 3);

  await page.getByRole("button", { name: "More" }).click();
  await page.getByRole("menuitem", { name: "Export" }).click();
  const dialog = page.getByRole("dialog", { name: "Export Archive" });
  await dialog.getByText("3 / 3 selected").waitFor();
  await dialog.getByText("notes.txt").click();
  const zip = join(home, "export.zip");
  page.once("dialog", (prompt) => prompt.accept(zip));
  await dialog.getByRole("button", { name: "Export (2)" }).click();
  await dialog.getByText("Export complete").waitFor();
  await dialog.getByText("2 documents packaged successfully.").waitFor();
  const listed = execFileSync("unzip", ["-Z1", zip], { encoding: "utf8" })
    .trim()
    .split("\n")
    .sort();
  assert.deepEqual(listed, [
    "documents/invoice.pdf",
    "documents/lease.pdf",
    "manifest.html",
  ]);
  await dialog.getByRole("button", { name: "Done" }).click();

  await page.getByRole("tab", { name: "Activity" }).click();
  await page.getByText("Exported · 2").waitFor();
  assert.equal(new URL(page.url()).pathname, `/archives/${archive.id}`);
  assert.deepEqual(errors, []);
});

test("an archive of 45 files shows its count and 40 rows, the rest after Show more; Select all and the address reach every file", async (t) => {
  const opened = await library(t);
  const { page, home, archive } = opened;
  const letters = join(home, "letters");
  await mkdir(letters, { recursive: true });
  const docs = [];
  for (let i = 0; i < 45; ++i) {
    const path = join(letters, `letter-${i}.txt`);
    const text = `Letter ${i} to Marie Dupont`;
    await writeFile(path, text);
    docs.push(await addReadDocument(opened, path, text, {}));
  }
  await page.reload();
  await page.getByRole("tab").filter({ hasText: "45" }).waitFor();
  await page.getByText("Showing 40 of 45").waitFor();
  await page.getByRole("button", { name: "Show more" }).click();
  await page.getByText("Showing 40 of 45").waitFor({ state: "detached" });
  await page.getByLabel("Select all").check();
  await page.getByText("45 selected").waitFor();

  // The first file added is the last row: past the first 40.
  await visit(page, `/archives/${archive.id}?doc=${docs[0].id}`);
  await page
    .getByTestId("document-viewer")
    .getByText("letter-0.txt")
    .first()
    .waitFor();
});

test("without a chat model a PDF asks first, and uploading anyway ends AI offline", async (t) => {
  const { page, pdf, kestrova, archive } = await library(t, {
    script: { models: ["bge-m3"] },
  });
  await addFile(page, await pdf("scan.pdf", ["A scanned letter"]));
  const dialog = page.getByRole("dialog", { name: "No AI model detected" });
  await dialog.waitFor();
  await dialog.getByRole("button", { name: "Upload anyway" }).click();
  await waitForRows(page, 1, "AI offline");
  const [doc] = await kestrova.invoke("list_documents", {
    archiveId: archive.id,
  });
  assert.equal(doc.ocrStatus, "done");
  assert.equal(doc.documentType, null);
});

test("the checklist counts not applicable entries and keeps the type of a file added for it", async (t) => {
  const { page, pdf, kestrova, archive } = await library(t, {
    archive: { templateId: "immigration-client" },
  });
  const checklist = page.getByTestId("checklist");
  await checklist.getByText("0% complete").waitFor();
  // Each entry's buttons are named after it, its visible word first.
  const button = (name) => checklist.getByRole("button", { name, exact: true });
  for (const entry of ["Valid Passport", "Study / Work Permit"])
    for (const name of [`Add file for ${entry}`, `Not applicable for ${entry}`])
      assert.equal(await button(name).count(), 1, name);
  assert.deepEqual(await sharedNames(page), []);
  await button("Not applicable for Study / Work Permit").click();
  const permit = checklist.locator('[data-checklist-type="permit"]');
  const reason = permit.locator("form");
  await reason.getByPlaceholder("Why not applicable?").fill("Citizen");
  await reason.getByRole("button", { name: "Not applicable" }).click();
  await checklist.getByText("50% complete").waitFor();
  await button("Undo not applicable for Study / Work Permit").waitFor();

  const path = await pdf("passport.pdf", ["Passport", "Marie Dupont"]);
  page.once("dialog", (prompt) => prompt.accept(path));
  const passport = checklist.locator('[data-checklist-type="passport"]');
  await button("Add file for Valid Passport").click();
  await checklist.getByText("100% complete").waitFor();
  await waitForRows(page, 1, "Indexed");
  await jobsEnded(kestrova);
  // The model called it an invoice; the chosen type stays.
  const [doc] = await kestrova.invoke("list_documents", {
    archiveId: archive.id,
  });
  assert.equal(doc.documentType, "passport");
  assert.equal(doc.summary, MODEL_ANSWER.summary);
  await checklist.getByText("100% complete").waitFor();
  assert.equal(
    await passport.getByRole("button", { name: "Add file" }).count(),
    0,
  );
});

test("a file posted to the phone link arrives while the dialog is open, and none after", async (t) => {
  const { page, kestrova, archive } = await library(t);
  await page.getByRole("button", { name: "More" }).click();
  await page.getByRole("menuitem", { name: "Mobile Upload" }).click();
  const dialog = page.getByRole("dialog", { name: "Mobile Upload" });
  const url = await dialog.getByTestId("lan-url").textContent();
  const loopback = url.replace(/^http:\/\/[^/:]+:/, "http://127.0.0.1:");
  const send = (name) => {
    const form = new FormData();
    form.append("file", new Blob(["%PDF-1.4 a phone photo"]), name);
    return fetch(loopback, { method: "POST", body: form });
  };
  assert.equal((await send("photo.pdf")).status, 200);
  await dialog.getByText("1 received").waitFor();
  await rows(page).filter({ hasText: "photo.pdf" }).waitFor();
  const jobs = await kestrova.invoke("list_processing_jobs", {});
  assert.ok(
    jobs.some((j) => j.payload?.source === "lan_upload"),
    `a job for the phone upload: ${JSON.stringify(jobs)}`,
  );

  const stopped = page.waitForResponse((r) =>
    r.url().endsWith("/ipc/stop_lan_server"),
  );
  await dialog.getByRole("button", { name: "Close" }).click();
  await dialog.waitFor({ state: "detached" });
  await stopped;
  await assert.rejects(send("late.pdf"));
  const docs = await kestrova.invoke("list_documents", {
    archiveId: archive.id,
  });
  assert.deepEqual(
    docs.map((d) => d.filename),
    ["photo.pdf"],
  );

  await visit(page, "/archives/no-such-archive");
  await page.getByText("Archive not found.").waitFor();
});

test("two e-mail addresses make a conflict that Use this settles into Details; a relation cannot be added twice; deleting returns to the list", async (t) => {
  const opened = await library(t);
  const { page, kestrova, home, archive } = opened;
  for (const [name, email] of [
    ["a.pdf", "marie@home.fr"],
    ["b.pdf", "m.dupont@work.fr"],
  ]) {
    const path = join(home, name);
    await writeFile(path, `%PDF-1.4 ${name}`);
    await addReadDocument(opened, path, `Contact ${email}`, {
      names: [],
      emails: [{ value: email, confidence: 0.9, needsReview: false }],
    });
  }
  const other = await kestrova.invoke("create_archive", {
    payload: { name: "Bréval SARL", type: "company" },
  });
  await kestrova.invoke("create_relation", {
    payload: {
      fromArchiveId: archive.id,
      toArchiveId: other.id,
      relationType: "employer_employee",
    },
  });
  await page.reload();

  await page.getByRole("tab", { name: "Overview" }).click();
  await page.getByRole("button", { name: "1 data conflict" }).waitFor();
  await screenshotBothSchemes(page, "archive-overview");
  await page.getByRole("button", { name: "1 data conflict" }).click();
  const insights = page.getByTestId("insights-tab");
  await insights.getByText("1 field conflict detected").waitFor();
  await screenshotBothSchemes(page, "archive-insights");
  await insights
    .getByTestId("conflict")
    .getByRole("listitem")
    .filter({ hasText: "m.dupont@work.fr" })
    .getByRole("button", { name: "Use this" })
    .click();
  await insights.getByText("1 field conflict detected").waitFor({
    state: "detached",
  });

  const relations = page.getByTestId("relations");
  await relations.getByRole("button", { name: "Add relation" }).click();
  await relations.getByRole("button", { name: "Other archive" }).click();
  await relations.getByRole("option", { name: /Bréval SARL/ }).click();
  await relations
    .getByRole("combobox", { name: "Relation type" })
    .selectOption("employer_employee");
  await relations
    .getByRole("button", { name: "Add relation", exact: true })
    .click();
  await relations.getByText("This relation already exists.").waitFor();

  await page.getByRole("tab", { name: "Overview" }).click();
  await page
    .getByTestId("details-card")
    .getByText("m.dupont@work.fr")
    .waitFor();
  const stored = await kestrova.invoke("get_archive", { id: archive.id });
  assert.equal(stored.fields.email, "m.dupont@work.fr");

  await page.getByRole("button", { name: "More" }).click();
  await page.getByRole("menuitem", { name: "Delete archive" }).click();
  await page
    .getByRole("dialog", { name: "Move this archive to the trash?" })
    .getByRole("button", { name: "Move to trash" })
    .click();
  await page.waitForURL((url) => url.pathname === "/archives");
  const trashed = await kestrova.invoke("list_trashed_archives", {});
  assert.deepEqual(
    trashed.map((a) => a.id),
    [archive.id],
  );
});
