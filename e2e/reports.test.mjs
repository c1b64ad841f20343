import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, readdir } from "node:fs/promises";
import { join } from "node:path";
import { promisify } from "node:util";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { dateIn } from "./support/dates.mjs";
import { buildDir } from "./support/kestrova.mjs";
import { fileDocument, readyLibrary } from "./support/library.mjs";
import { visit } from "./support/navigation.mjs";
import { newSession, screenshotBothSchemes } from "./support/session.mjs";
import { textsOf } from "./support/texts.mjs";

const run = promisify(execFile);
const ZONE = "America/Toronto";
process.env.TZ = ZONE;
const ROWS = 250;

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

// The text of each page of a PDF, as pdftotext reads it.
async function pdfPages(pdf) {
  const { stdout } = await run("pdftotext", ["-layout", pdf, "-"], {
    maxBuffer: 16 << 20,
  });
  return stdout.split("\f").filter((page) => page.trim() !== "");
}

// Files a document named `name` into the archive, expiring in `days` days
// (past for a negative count).
async function fileExpiring(
  { kestrova, home },
  storage,
  archiveId,
  name,
  days,
) {
  const doc = await fileDocument(kestrova, { home, storage, archiveId, name });
  await kestrova.invoke("update_document_fields", {
    id: doc.id,
    fieldsJson: JSON.stringify({ expiryDate: { value: dateIn(days) } }),
  });
}

test("the expiry report turns a row into a task and prints every row whole", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  const storage = await readyLibrary(kestrova, home);
  const archive = await kestrova.invoke("create_archive", {
    payload: { name: "Bréval SARL", type: "company" },
  });
  // Names that pdftotext cannot confuse: doc-007 is never inside doc-0070.
  const names = [];
  for (let i = 0; i < ROWS; ++i) {
    const name = `permit-${String(i).padStart(3, "0")}.pdf`;
    await fileExpiring(session, storage, archive.id, name, i - 120);
    names.push(name);
  }

  const { page, errors } = await session.open({ timezoneId: ZONE });
  await page.locator("aside").waitFor();
  await visit(page, "/reports");
  await page
    .locator('[data-testid="reports-page"][data-loaded="true"]')
    .waitFor();
  await page.getByText("120 overdue").waitFor();
  // The 90-day window: 120 days past up to 90 ahead.
  await page.getByText("211 expiring documents").waitFor();
  await page.getByRole("button", { name: "All", exact: true }).click();
  await page.getByText(`${ROWS} expiring documents`).waitFor();
  const onScreen = await page.getByTestId("expiry-row").count();
  assert.ok(
    onScreen > 0 && onScreen < ROWS,
    `${onScreen} rows drawn of ${ROWS}: the screen list is virtualised`,
  );
  await screenshotBothSchemes(page, "reports-expiry");

  // A row becomes a task.
  const oldest = page
    .getByTestId("expiry-row")
    .filter({ hasText: "permit-000.pdf" });
  await oldest.getByText("Overdue by 120 days").waitFor();
  await oldest.getByRole("button", { name: "Create reminder" }).click();
  await page.getByText("Reminder created").waitFor();
  const reminders = await kestrova.invoke("list_reminders");
  assert.deepEqual(
    reminders.map((r) => [r.title, r.type, r.dueDate]),
    [["Expiry: permit-000.pdf", "expiry", dateIn(-120)]],
  );

  // The print button draws every row before printing; the print itself is
  // stubbed, and the PDF is made from what the page then holds.
  await page.evaluate(() => {
    window.__prints = 0;
    window.print = () => {
      window.__prints += 1;
    };
  });
  await page.getByRole("button", { name: "Print / Export PDF" }).click();
  assert.equal(await page.evaluate(() => window.__prints), 1);
  assert.equal(await page.getByTestId("expiry-row").count(), ROWS);

  const out = join(buildDir(), "e2e-screenshots", "reports-print");
  await mkdir(out, { recursive: true });
  const pdf = join(out, "expiry-report.pdf");
  await page.emulateMedia({ colorScheme: "light" });
  await page.pdf({ path: pdf, format: "A4", printBackground: true });
  const pages = await pdfPages(pdf);
  assert.ok(pages.length > 1, `${pages.length} printed pages`);
  assert.match(pages[0], /Expiry Report · /);
  for (const [i, text] of pages.entries())
    for (const control of [
      "Print / Export PDF",
      "Create reminder",
      "Window:",
      "Missing Documents",
      "Workbench",
    ])
      assert.ok(!text.includes(control), `page ${i + 1} shows "${control}"`);
  // A row split across pages would leave its name on one page and its
  // status on the next: each name's line carries its expiry status.
  for (const [i, name] of names.entries()) {
    const holding = pages.filter((p) => p.includes(name));
    assert.equal(holding.length, 1, `${name} is printed once`);
    const line = holding[0].split("\n").find((l) => l.includes(name));
    const days = i - 120;
    const status =
      days === 0
        ? "Due today"
        : days < 0
          ? `Overdue by ${-days} day`
          : `In ${days} day`;
    assert.ok(line.includes(status), `${name}'s row is whole: "${line}"`);
  }
  await run("pdftoppm", ["-png", "-r", "50", pdf, join(out, "page")]);
  assert.ok((await readdir(out)).some((n) => n.endsWith(".png")));

  // The missing-documents report opens first when asked for.
  await visit(page, "/reports", { tab: "missing" });
  await page.getByText("No archives use templates").waitFor();
  await screenshotBothSchemes(page, "reports-missing");
  assert.deepEqual(errors, []);
});

// Whether each of `parts` (a handle to a list of [what, element]) is drawn
// whole: its text reaches past no clipping box around it nor the window, and
// no two of them overlap. Answers what is wrong, in words.
function unreadable(page, parts) {
  return page.evaluate((parts) => {
    const textBox = (el) => {
      const range = document.createRange();
      range.selectNodeContents(el);
      return range.getBoundingClientRect();
    };
    const cut = (el, box) => {
      if (el.scrollWidth > el.clientWidth + 1 && el.clientWidth > 0)
        return true;
      for (let at = el; at && at !== document.body; at = at.parentElement) {
        if (getComputedStyle(at).overflowX === "visible") continue;
        const clip = at.getBoundingClientRect();
        if (box.left < clip.left - 0.5 || box.right > clip.right + 0.5)
          return true;
      }
      return box.left < 0 || box.right > innerWidth + 0.5;
    };
    const found = [];
    const boxes = parts.map(([what, el]) => [what, el, textBox(el)]);
    for (const [what, el, box] of boxes)
      if (cut(el, box)) found.push(`${what} "${el.textContent}" is cut`);
    for (const [i, [a, , boxA]] of boxes.entries())
      for (const [b, , boxB] of boxes.slice(i + 1))
        if (
          boxA.left < boxB.right - 0.5 &&
          boxB.left < boxA.right - 0.5 &&
          boxA.top < boxB.bottom - 0.5 &&
          boxB.top < boxA.bottom - 0.5
        )
          found.push(`${a} and ${b} overlap`);
    return found;
  }, parts);
}

const LONG_ARCHIVE = "Marie-Claire Dupont-Lefebvre et Associés";
const LONG_FILE = "tax-return-2024-final-signed-by-both-spouses.pdf";

test("the reports show each entry whole at 200% zoom, in every language", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  const storage = await readyLibrary(kestrova, home);
  const archive = await kestrova.invoke("create_archive", {
    payload: {
      name: LONG_ARCHIVE,
      type: "person",
      templateId: "immigration-client",
    },
  });
  for (const [name, days] of [
    [LONG_FILE, -3],
    ["passport.pdf", 0],
    ["work-permit-renewal-application.pdf", 20],
  ])
    await fileExpiring(session, storage, archive.id, name, days);

  const cases = [
    { language: "en", width: 1280, height: 800 },
    { language: "en", width: 640, height: 400 },
    { language: "fr", width: 640, height: 400 },
    { language: "zh-CN", width: 640, height: 400 },
  ];
  for (const { language, width, height } of cases) {
    await kestrova.invoke("update_setting", {
      key: "language",
      value: language,
    });
    const text = textsOf(language);
    const { page, errors } = await session.open({ timezoneId: ZONE });
    await page.setViewportSize({ width, height });
    await page.locator("aside").waitFor();
    await visit(page, "/reports");
    const report = page.getByTestId("expiry-report");
    await report.waitFor();
    const where = `${language} ${width}`;
    const columns = [
      "col_archive",
      "col_document",
      "col_expiry",
      "col_status",
    ].map((key) => text(`reports.expiry.${key}`));
    const statuses = [
      text("reports.expiry.overdue_by", { count: 3 }),
      text("reminders.due_today"),
      text("reports.expiry.in_days", { count: 20 }),
    ];
    const rows = page.getByTestId("expiry-row");
    assert.equal(await rows.count(), 3, where);
    const found = [];
    for (const row of await rows.all()) {
      const parts = await row.evaluateHandle(
        (el, { columns, statuses }) => {
          const shown = (part) => part.getClientRects().length > 0;
          // A badge begins with the space only a screen reader gets.
          const said = (part) => part.textContent.replace(/^\u00a0+/, "");
          const links = el.querySelectorAll("a");
          const named = [...el.querySelectorAll("span")].filter(
            (part) => shown(part) && columns.includes(said(part)),
          );
          return [
            ["archive", links[0]],
            ["document", links[1]],
            ["date", el.querySelector(".tabular-nums")],
            [
              "status",
              [...el.querySelectorAll("span")].find((part) =>
                statuses.includes(said(part)),
              ),
            ],
            ...named.map((part) => [part.textContent, part]),
          ];
        },
        { columns, statuses },
      );
      found.push(...(await unreadable(page, parts)));
    }
    // The column names over the entries, where they stand in columns.
    const header = await report.evaluateHandle(
      (el, columns) =>
        [...el.querySelectorAll(":scope > div:first-child > span")]
          .filter((part) => part.getClientRects().length > 0)
          .filter((part) => columns.includes(part.textContent))
          .map((part) => [part.textContent, part]),
      columns,
    );
    found.push(...(await unreadable(page, header)));
    assert.ok(
      (await header.evaluate((parts) => parts.length)) === 4 || width < 1280,
      `${where}: the wide report keeps its header`,
    );
    await rows
      .filter({ hasText: LONG_FILE })
      .getByText(text("reports.expiry.overdue_by", { count: 3 }))
      .waitFor();
    await screenshotBothSchemes(page, `reports-expiry-${language}-${width}`);

    await page.getByRole("tab", { name: text("reports.tab_missing") }).click();
    const card = page.getByTestId("missing-card");
    await card.waitFor();
    const missing = await card.evaluateHandle((el) =>
      [
        el.querySelector("a"),
        ...el.querySelectorAll("li > span:first-child"),
      ].map((part) => [part.textContent, part]),
    );
    assert.ok(
      (await missing.evaluate((parts) => parts.length)) > 1,
      `${where}: the card lists what is missing`,
    );
    found.push(...(await unreadable(page, missing)));
    await screenshotBothSchemes(page, `reports-missing-${language}-${width}`);
    assert.deepEqual(found, [], where);
    assert.deepEqual(errors, [], where);
    await page.context().close();
  }
});
