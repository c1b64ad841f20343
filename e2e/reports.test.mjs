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
    const doc = await fileDocument(kestrova, {
      home,
      storage,
      archiveId: archive.id,
      name,
    });
    await kestrova.invoke("update_document_fields", {
      id: doc.id,
      fieldsJson: JSON.stringify({ expiryDate: { value: dateIn(i - 120) } }),
    });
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
