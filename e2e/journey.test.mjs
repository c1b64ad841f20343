// One person's whole way through Kestrova, in French, on a fresh library:
// from onboarding to unlocking the encrypted library after a restart. Each
// step is screenshotted as "journey-NN-...".
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdir, readdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { dateIn } from "./support/dates.mjs";
import { buildDir } from "./support/kestrova.mjs";
import { writeDocx, writeScan } from "./support/office.mjs";
import { textPdfPages } from "./support/pdf.mjs";
import { streamedReply } from "./support/model.mjs";
import { finishedJob, uploadToInbox } from "./support/processed.mjs";
import {
  newSession,
  screenshotBothSchemes,
  screenshotPath,
} from "./support/session.mjs";
import { textsOf } from "./support/texts.mjs";

const run = promisify(execFile);
// The page and the program count days in the same zone.
const ZONE = "Europe/Paris";
process.env.TZ = ZONE;

const fr = textsOf("fr");

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

// The model's one answer while documents are processed, in the user's language.
const MODEL_ANSWER = JSON.stringify({
  document_type: "contract",
  tags: ["marie_dupont"],
  summary: "Document de Marie Dupont.",
});

const EMAIL = "marie.dupont@exemple.fr";
// A two-page lease, the rent on page 2.
const LEASE_PAGES = [
  ["Contrat de location", "Entre Marie Dupont et Breval SARL"],
  [
    "Le loyer mensuel est de 1250 EUR",
    "payable le premier jour de chaque mois",
  ],
];
const PASSPORT_EXPIRY = dateIn(5);

// The files Marie brings, made in `folder`.
async function marieFiles(folder) {
  await mkdir(folder, { recursive: true });
  const files = {
    lease: join(folder, "lease.pdf"),
    passport: join(folder, "passport.png"),
    letter: join(folder, "employment.docx"),
    payslip: join(folder, "payslip.pdf"),
  };
  await writeFile(files.lease, textPdfPages(LEASE_PAGES), "latin1");
  await writeScan(browser, files.passport, [
    "PASSPORT",
    "Surname: DUPONT",
    "Given names: Marie",
    "Passport No: 19AB12345",
    `Date of expiry: ${PASSPORT_EXPIRY}`,
  ]);
  await writeDocx(files.letter, [
    "Employment certificate",
    "Breval SARL certifies that Marie Dupont is employed as an engineer.",
    `Contact: ${EMAIL}`,
  ]);
  await writeFile(
    files.payslip,
    textPdfPages([["Payslip November", `Employee contact: ${EMAIL}`]]),
    "latin1",
  );
  return files;
}

// Each prompt of the page (the browser's stand-in for a file or folder
// picker) is answered with the next path of the returned list; a prompt with
// no path waiting is left to the helper that opened it.
function answerPrompts(page) {
  const paths = [];
  page.on("dialog", (dialog) => {
    if (paths.length === 0) return undefined;
    assert.equal(dialog.type(), "prompt", dialog.message());
    return dialog.accept(paths.shift());
  });
  return paths;
}

// A link of the sidebar; its name may end with a count.
const nav = (page, key) =>
  page
    .getByRole("navigation")
    .getByRole("link", { name: new RegExp(`^${fr(key)}`) });

async function shoot(page, step) {
  await screenshotBothSchemes(page, `journey-${step}`);
}

test("a person's journey in French, from onboarding to unlocking after a restart", async (t) => {
  assert.ok(
    existsSync(join(buildDir(), "kestrova-sidecar")),
    "build the kestrova-sidecar target: the journey reads its files through it",
  );
  let routes;
  const session = await newSession(t, browser, {
    prepare: (home) => {
      routes = join(home, "model-routes.json");
      return writeFile(
        join(home, "res", "ollama.script.json"),
        JSON.stringify({ reply: MODEL_ANSWER, routes_file: routes }),
      );
    },
  });
  const { home } = session;
  const files = await marieFiles(join(home, "Scans"));
  const { page, errors } = await session.open({ timezoneId: ZONE });
  const prompts = answerPrompts(page);

  // Onboarding in French, with a downloaded model and an encryption key.
  await page.getByRole("button", { name: "Français" }).click();
  await page.getByText(fr("onboarding.tagline")).waitFor();
  await shoot(page, "01-welcome");
  await page
    .getByRole("button", { name: fr("onboarding.get_started") })
    .click();
  await page
    .getByRole("heading", { name: fr("onboarding.storage_title") })
    .waitFor();
  const storage = join(home, "Documents Kestrova");
  prompts.push(storage);
  await page.getByTestId("storage-folder").click();
  await page.getByTestId("storage-folder").getByText(storage).waitFor();
  await shoot(page, "02-storage");
  await page.getByRole("button", { name: fr("onboarding.next") }).click();
  await page
    .getByRole("heading", { name: fr("onboarding.ai_title") })
    .waitFor();
  const model = page.locator('[data-model="qwen3:4b-nothink"]');
  await model.getByRole("button", { name: fr("onboarding.download") }).click();
  await model.getByText(fr("onboarding.ai_ready")).waitFor();
  await shoot(page, "03-model");
  await page.getByRole("button", { name: fr("onboarding.finish") }).click();
  await page
    .getByRole("heading", { name: fr("onboarding.encrypt_title") })
    .waitFor();
  const key = await page.getByTestId("generated-key").textContent();
  assert.match(key, /^KSTV(-[A-Z0-9]{4})+$/);
  await shoot(page, "04-key");
  await page
    .getByRole("button", { name: fr("onboarding.encrypt_confirm") })
    .click();
  await nav(page, "nav.dashboard").waitFor();
  await shoot(page, "05-workbench");

  // An archive from the immigration template.
  await nav(page, "nav.archives").click();
  await page
    .getByRole("button", { name: fr("archives.new") })
    .first()
    .click();
  const form = page.getByRole("dialog", { name: fr("archives.form_title") });
  await form.getByLabel(fr("archives.name")).fill("Marie Dupont");
  await form.getByTestId("template-immigration-client").click();
  await shoot(page, "06-new-archive");
  await form.getByRole("button", { name: fr("archives.create") }).click();
  await page.getByRole("heading", { name: "Marie Dupont" }).waitFor();
  const checklist = page.getByTestId("checklist");
  await checklist
    .getByText(fr("required_docs.complete_pct", { pct: 0 }))
    .waitFor();

  // Three files: the passport scan and the lease through the checklist, the
  // employment letter through the header; all three reach "Indexé".
  for (const [type, path] of [
    ["passport", files.passport],
    ["address_proof", files.lease],
  ]) {
    prompts.push(path);
    await checklist
      .locator(`[data-checklist-type="${type}"]`)
      .getByRole("button", { name: fr("required_docs.add_file") })
      .click();
    await rows(page).first().waitFor();
  }
  prompts.push(files.letter);
  await page
    .getByRole("button", { name: fr("archive_detail.add_files"), exact: true })
    .click();
  await page.waitForFunction(
    (indexed) =>
      [...document.querySelectorAll('[data-testid="document-row"]')].filter(
        (row) => row.textContent.includes(indexed),
      ).length === 3,
    fr("document.ocr_done"),
  );
  await rows(page).last().scrollIntoViewIfNeeded();
  await shoot(page, "07-indexed");
  const { kestrova } = session;
  const [archive] = await kestrova.invoke("list_archives", {});
  const byName = async (name) =>
    (await kestrova.invoke("list_documents", { archiveId: archive.id })).find(
      (d) => d.filename === name,
    );
  const passport = await byName("passport.png");
  assert.match(passport.ocrText, /Passport No: 19AB12345/);
  assert.equal(passport.documentType, "passport");
  assert.match((await byName("employment.docx")).ocrText, new RegExp(EMAIL));
  for (const doc of await kestrova.invoke("list_documents", {
    archiveId: archive.id,
  })) {
    const job = await finishedJob(kestrova, doc.id, page);
    assert.equal(
      job.status,
      "succeeded",
      `${doc.filename}: ${JSON.stringify(job)}`,
    );
  }

  // The scan opens in the viewer and its name, read in capitals, is corrected.
  await rows(page).filter({ hasText: "passport.png" }).click();
  const viewer = page.getByTestId("document-viewer");
  const name = viewer.locator('[data-row="names:0"]');
  await name.getByText("Marie DUPONT", { exact: true }).waitFor();
  const nameLabel = fr("viewer.field_name");
  await name
    .getByRole("button", { name: `${fr("common.edit")} ${nameLabel}` })
    .click();
  const input = name.getByRole("textbox", { name: nameLabel });
  await input.fill("Marie Dupont");
  await input.press("Enter");
  await name.getByText(fr("viewer.conf_confirmed")).waitFor();
  await name.getByText("Marie Dupont", { exact: true }).waitFor();
  await shoot(page, "08-viewer");
  const corrected = await kestrova.invoke("get_document", { id: passport.id });
  assert.equal(corrected.extractedFields.names[0].value, "Marie Dupont");
  assert.equal(corrected.extractedFields.names[0].source, "user");
  await page.keyboard.press("Escape");
  await viewer.waitFor({ state: "detached" });

  // A payslip sent to the inbox carries the e-mail of the employment letter:
  // it is filed into Marie's archive as suggested.
  // (On an archive page the Add menu adds to that archive: the workbench's.)
  await nav(page, "nav.dashboard").click();
  await uploadToInbox(page, files.payslip, fr);
  await page.waitForURL((url) => url.pathname === "/inbox");
  const fileTo = page
    .getByTestId("inbox-row")
    .filter({ hasText: "payslip.pdf" })
    .getByRole("button", {
      name: fr("inbox.file_to", { archive: "Marie Dupont" }),
    });
  await fileTo.waitFor();
  await shoot(page, "09-inbox-suggestion");
  await fileTo.click();
  await page.getByText(fr("inbox.empty_title")).waitFor();
  const payslip = await byName("payslip.pdf");
  assert.ok(payslip, "the payslip is in Marie's archive");

  // A word of the lease, then words it does not hold but means.
  await nav(page, "nav.search").click();
  const box = page.getByRole("searchbox", { name: fr("search.placeholder") });
  await box.fill("loyer");
  const hits = page.getByTestId("search-hit");
  const leaseHit = hits.filter({ hasText: "lease.pdf" });
  await leaseHit
    .locator('[data-source="ocr"]')
    .getByText(fr("search.match_ocr"))
    .waitFor();
  assert.equal(await leaseHit.locator("strong").first().textContent(), "loyer");
  await shoot(page, "10-keyword-search");
  await searchByMeaning(page, box, "appartement bail");
  await leaseHit.locator('[data-source="semantic"]').waitFor();
  await shoot(page, "11-semantic-search");

  // The answer streams in, cites the lease and opens it at the cited page.
  await writeFile(
    routes,
    JSON.stringify({
      "POST /api/chat": {
        body: streamedReply(
          [
            "Le loyer ",
            "mensuel ",
            "est de ",
            "1250 EUR, ",
            "payable ",
            "le premier ",
            "jour du mois.",
            "\nCITED: [1]",
          ],
          "qwen3:4b-nothink",
        ),
        chunk_bytes: 60,
        chunk_delay_ms: 400,
      },
    }),
  );
  await nav(page, "nav.ai_chat").click();
  await page.getByRole("button", { name: fr("ai_chat.new_chat") }).waitFor();
  const question = page.getByRole("textbox", {
    name: fr("ai_chat.input_placeholder"),
  });
  await question.fill("Quel est le loyer mensuel ?");
  await question.press("Enter");
  const streaming = page.getByTestId("streaming-answer");
  await streaming.getByText("Le loyer mensuel").waitFor();
  assert.equal(
    await page.getByText(fr("ai_chat.sources")).count(),
    0,
    "the answer is still coming in",
  );
  await shoot(page, "12-chat-streaming");
  const answer = page.locator('[data-role="assistant"]').last();
  await answer.getByText(fr("ai_chat.sources")).waitFor();
  assert.equal(
    await answer.getByTestId("answer-text").textContent(),
    "Le loyer mensuel est de 1250 EUR, payable le premier jour du mois.",
  );
  const chip = answer.getByTestId("source-chip");
  assert.match(
    await chip.textContent(),
    new RegExp(`lease\\.pdf· ${fr("ai_chat.source_page", { page: 2 })}`),
  );
  await shoot(page, "13-chat-answer");
  await chip.click();
  await page.waitForURL((url) => url.searchParams.get("page") === "2");
  const lease = await byName("lease.pdf");
  assert.equal(new URL(page.url()).searchParams.get("doc"), lease.id);
  await viewer.getByText(fr("viewer.page_of", { page: 2, total: 2 })).waitFor();
  await viewer.locator('[data-rendered-page="2"]').waitFor();
  await shoot(page, "14-cited-page");
  await page.keyboard.press("Escape");
  await viewer.waitFor({ state: "detached" });

  // The passport's expiry, suggested as a task, is accepted and snoozed.
  await jumpTo(page, "tasks");
  const panel = page.getByRole("tabpanel");
  await page
    .getByRole("tab", { name: new RegExp(`^${fr("tasks.view_suggestions")}`) })
    .click();
  const suggested = panel
    .getByTestId("task-row")
    .filter({ hasText: "passport.png" });
  await suggested.waitFor();
  await shoot(page, "15-task-suggested");
  await suggested.getByRole("button", { name: fr("tasks.accept") }).click();
  await panel.getByText(fr("tasks.none_suggestions")).waitFor();
  await page
    .getByRole("tab", { name: new RegExp(`^${fr("tasks.view_week")}`) })
    .click();
  const accepted = panel
    .getByTestId("task-row")
    .filter({ hasText: "passport.png" });
  await accepted.getByText(fr("tasks.in_days", { count: 5 })).waitFor();
  await accepted.getByRole("button", { name: fr("tasks.snooze") }).click();
  await page
    .getByRole("menuitem", { name: fr("tasks.snooze_next_week") })
    .click();
  const [snoozedUntil] = fr("tasks.snoozed_until", { date: "|" }).split("|");
  await accepted.getByText(snoozedUntil).waitFor();
  await shoot(page, "16-task-snoozed");
  const [task] = await kestrova.invoke("list_reminders", {});
  assert.deepEqual(
    [task.type, task.dueDate, task.status, task.snoozedUntil, task.isSuggested],
    ["expiry", PASSPORT_EXPIRY, "snoozed", dateIn(7), false],
  );

  // The expiry report, printed to PDF.
  await jumpTo(page, "reports");
  const expiring = page
    .getByTestId("expiry-row")
    .filter({ hasText: "passport.png" });
  await expiring
    .getByText(fr("reports.expiry.in_days", { count: 5 }))
    .waitFor();
  await shoot(page, "17-expiry-report");
  await page.evaluate(() => {
    window.__prints = 0;
    window.print = () => (window.__prints += 1);
  });
  await page.getByRole("button", { name: fr("reports.print") }).click();
  assert.equal(await page.evaluate(() => window.__prints), 1);
  const report = await screenshotPath("journey-18-expiry-report");
  const reportPdf = report.replace(/\.png$/, ".pdf");
  await page.emulateMedia({ media: "print" });
  await page.pdf({ path: reportPdf, format: "A4", printBackground: true });
  await page.emulateMedia({ media: "screen" });
  const { stdout: printed } = await run("pdftotext", [
    "-layout",
    reportPdf,
    "-",
  ]);
  assert.match(printed, /passport\.png/);
  assert.match(printed, new RegExp(fr("reports.expiry.in_days", { count: 5 })));
  assert.ok(!printed.includes(fr("reports.print")), "no buttons on paper");
  await run("pdftoppm", [
    "-png",
    "-r",
    "60",
    "-singlefile",
    reportPdf,
    report.replace(/\.png$/, ""),
  ]);

  // A backup, made and then verified against its manifest.
  const backups = join(home, "Sauvegardes");
  await mkdir(backups, { recursive: true });
  await page
    .getByRole("link", { name: fr("nav.settings"), exact: true })
    .click();
  await page.getByRole("tab", { name: fr("settings.section_backup") }).click();
  await page
    .locator('[data-settings-section="backup"][data-ready="true"]')
    .waitFor();
  prompts.push(backups);
  await page
    .getByRole("button", { name: fr("backup.create") })
    .last()
    .click();
  const recovery = page.getByRole("dialog", {
    name: fr("backup.recovery_title"),
  });
  await recovery.getByText(fr("backup.recovery_key_elsewhere")).waitFor();
  await shoot(page, "19-backup-made");
  await recovery.getByRole("button", { name: fr("common.done") }).click();
  const [backup] = await readdir(backups);
  prompts.push(join(backups, backup));
  await page
    .getByRole("button", { name: fr("backup.restore") })
    .last()
    .click();
  const verify = page.getByRole("dialog", { name: fr("backup.verify_title") });
  await verify
    .getByText(new RegExp(`^${fr("backup.verify_ok", { count: "\\d+" })}$`))
    .waitFor();
  await shoot(page, "20-backup-verified");
  await verify.getByRole("button", { name: fr("common.cancel") }).click();
  await verify.waitFor({ state: "detached" });

  // The archive, exported as a ZIP.
  await openArchive(page);
  await page.getByRole("button", { name: fr("common.more") }).click();
  await page
    .getByRole("menuitem", { name: fr("archive_detail.export") })
    .click();
  const exporter = page.getByRole("dialog", {
    name: fr("export_dialog.title"),
  });
  const zip = join(home, "marie-dupont.zip");
  prompts.push(zip);
  await exporter
    .getByRole("button", { name: `${fr("archive_detail.export")} (4)` })
    .click();
  await exporter.getByText(fr("export_dialog.complete")).waitFor();
  await shoot(page, "21-exported");
  await exporter.getByRole("button", { name: fr("common.done") }).click();
  const { stdout: listed } = await run("unzip", ["-Z1", zip]);
  assert.deepEqual(listed.trim().split("\n").sort(), [
    "documents/employment.docx",
    "documents/lease.pdf",
    "documents/passport.png",
    "documents/payslip.pdf",
    "manifest.html",
  ]);

  // The payslip goes to the trash, comes back, goes again and is purged.
  const payslipRow = rows(page).filter({ hasText: "payslip.pdf" });
  const trashPayslip = async () => {
    await payslipRow
      .getByRole("button", {
        name: fr("document.delete_named", { name: "payslip.pdf" }),
      })
      .click();
    await payslipRow.waitFor({ state: "detached" });
    await jumpTo(page, "trash");
    const row = page
      .getByTestId("trash-row")
      .filter({ hasText: "payslip.pdf" });
    await row.waitFor();
    return row;
  };
  let trashed = await trashPayslip();
  await shoot(page, "22-trash");
  await trashed.getByRole("button", { name: fr("trash.restore") }).click();
  await trashed.waitFor({ state: "detached" });
  await openArchive(page);
  trashed = await trashPayslip();
  await trashed
    .getByRole("button", { name: fr("trash.delete_forever") })
    .click();
  const purge = page.getByRole("dialog", {
    name: fr("trash.purge_confirm_title"),
  });
  await purge
    .getByText(fr("trash.purge_confirm_body", { name: "payslip.pdf" }))
    .waitFor();
  await shoot(page, "23-purge");
  await purge.getByRole("button", { name: fr("trash.delete_forever") }).click();
  await page.getByText(fr("trash.empty_docs_title")).waitFor();
  assert.equal(
    existsSync(join(storage, payslip.relativePath)),
    false,
    "the purged file is gone",
  );

  // The library was encrypted in onboarding: after a restart it asks for
  // the key (before the settings, and with them the language, can be read).
  assert.deepEqual(errors, []);
  await session.restart();
  const again = await session.open({ timezoneId: ZONE });
  const en = textsOf("en");
  await again.page.getByRole("heading", { name: en("lock.title") }).waitFor();
  await again.page.getByPlaceholder(en("lock.input_placeholder")).fill(key);
  await shoot(again.page, "24-locked");
  await again.page.getByRole("button", { name: en("lock.unlock") }).click();
  await nav(again.page, "nav.archives").click();
  await again.page.getByText("Marie Dupont", { exact: true }).first().waitFor();
  await shoot(again.page, "25-unlocked");
  assert.equal(
    (await session.kestrova.invoke("list_documents", { archiveId: archive.id }))
      .length,
    3,
  );
  assert.deepEqual(again.errors, []);
});

const rows = (page) => page.getByTestId("document-row");

// Opens Marie's archive from the archives list.
async function openArchive(page) {
  await nav(page, "nav.archives").click();
  await page.getByText("Marie Dupont", { exact: true }).first().click();
  await page.getByRole("heading", { name: "Marie Dupont" }).waitFor();
}

// Opens a page through the command palette, as a keyboard user does.
async function jumpTo(page, key) {
  await page.keyboard.press("Control+k");
  const palette = page.getByRole("dialog", { name: fr("palette.placeholder") });
  await palette.getByRole("combobox").fill(fr(`nav.${key}`));
  await palette.locator(`[data-item="page-${key}"]`).click();
  await palette.waitFor({ state: "detached" });
}

// Searches `query` until the vector index, written in the background after
// filing, answers it.
async function searchByMeaning(page, box, query) {
  const deadline = Date.now() + 30_000;
  for (;;) {
    await box.fill(query);
    await page
      .locator(`[data-query="${query}"]`)
      .or(page.getByText(fr("search.no_results_for", { query })))
      .first()
      .waitFor();
    if ((await page.getByTestId("search-hit").count()) > 0) return;
    assert.ok(Date.now() < deadline, "the vector index never answered");
    await box.fill("");
  }
}
