import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { dateIn } from "./support/dates.mjs";
import { readyLibrary } from "./support/library.mjs";
import { newSession, screenshotPath } from "./support/session.mjs";

// The page and the program count days in the same zone.
const ZONE = "America/Toronto";
process.env.TZ = ZONE;

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

// A document filed into the archive, of `type`, expiring on `expiry`.
async function addDocument(session, storage, archiveId, name, type, expiry) {
  const source = join(session.home, "scans", name);
  await mkdir(join(session.home, "scans"), { recursive: true });
  await writeFile(source, `${name} ${Math.random()}`);
  const doc = await session.kestrova.invoke("ingest_file", {
    payload: { archiveId, sourcePath: source },
    storageRoot: storage,
  });
  await session.kestrova.invoke("update_document_classification", {
    id: doc.id,
    documentType: type,
  });
  if (expiry)
    await session.kestrova.invoke("update_document_fields", {
      id: doc.id,
      fieldsJson: JSON.stringify({ expiryDate: { value: expiry } }),
    });
  return doc;
}

async function shoot(page, name) {
  for (const scheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme: scheme });
    // The colours change with a transition: the picture waits for its end.
    await page.evaluate(async (dark) => {
      document.documentElement.classList.toggle("dark", dark);
      await Promise.all(
        document
          .getAnimations()
          .filter((a) => a.effect?.getTiming().iterations !== Infinity)
          .map((a) => a.finished.catch(() => undefined)),
      );
    }, scheme === "dark");
    await page.screenshot({ path: await screenshotPath(`${name}-${scheme}`) });
  }
  await page.evaluate(() => document.documentElement.classList.remove("dark"));
}

const loaded = (page, testId) =>
  page.locator(`[data-testid="${testId}"][data-loaded="true"]`).waitFor();

test("a new user creates an archive from a template and sees what it lacks", async (t) => {
  const session = await newSession(t, browser);
  await readyLibrary(session.kestrova, session.home);
  const { page, errors } = await session.open({ timezoneId: ZONE });

  await page.getByText("Add your first client archive").waitFor();
  await shoot(page, "workbench-new-user");
  await page.getByRole("button", { name: "New Archive" }).click();

  const form = page.getByRole("dialog", { name: "New Archive" });
  await form.waitFor();
  assert.equal(new URL(page.url()).pathname, "/archives");
  await form.getByLabel("Name").waitFor();
  await page.waitForFunction(
    () => document.activeElement?.id === "archive-name",
  );

  // An empty name is refused where it is typed.
  await form.getByRole("button", { name: "Create Archive" }).click();
  await form.getByText("Name is required.").waitFor();

  await form.getByText("Custom", { exact: true }).click();
  assert.equal(await form.getByText("Template (optional)").count(), 0);
  await form.getByText("Person", { exact: true }).click();
  await form.getByText("Tracks: Email · School · Program").waitFor();
  await page.keyboard.press("Escape");
  await form.waitFor({ state: "detached" });

  await page.getByRole("button", { name: "New Archive" }).first().click();
  await form.waitFor();
  await form.getByLabel("Name").fill("  Marie Dupont ");
  await form.getByTestId("template-immigration-client").click();
  await shoot(page, "archives-form");
  await form.getByRole("button", { name: "Create Archive" }).click();
  await page.waitForURL(/\/archives\/[^/]+$/);

  await page.goBack();
  await loaded(page, "archives-page");
  const row = page
    .getByTestId("archive-row")
    .filter({ hasText: "Marie Dupont" });
  await row.getByText("2 missing").waitFor();
  const archives = await session.kestrova.invoke("list_archives");
  assert.deepEqual(
    archives.map((a) => [a.name, a.templateId]),
    [["Marie Dupont", "immigration-client"]],
  );
  assert.deepEqual(errors, []);
});

test("pins, filters and saved views; the card view survives a reload", async (t) => {
  const session = await newSession(t, browser);
  await readyLibrary(session.kestrova, session.home);
  for (const [name, type] of [
    ["Alder Permit", "person"],
    ["Birch Ltd", "company"],
    ["Cedar Case", "case"],
  ])
    await session.kestrova.invoke("create_archive", {
      payload: { name, type },
    });
  const { page, errors } = await session.open({ timezoneId: ZONE });
  await page.goto(new URL("/archives", page.url()).href);
  await loaded(page, "archives-page");
  const names = () =>
    page.getByTestId("archive-row").locator("a").allTextContents();

  await page.getByRole("button", { name: "Pin: Cedar Case" }).click();
  await page.getByRole("button", { name: "Unpin: Cedar Case" }).waitFor();
  await page.getByRole("button", { name: "Name", exact: true }).click();
  await page.waitForFunction(
    () => document.querySelector('[aria-sort="ascending"]') !== null,
  );
  assert.deepEqual(await names(), ["Cedar Case", "Alder Permit", "Birch Ltd"]);

  await page.getByLabel("Filter by name…").fill("permit");
  await page.waitForFunction(
    () => document.querySelectorAll('[data-testid="archive-row"]').length === 1,
  );
  await page.getByRole("button", { name: "Views", exact: true }).click();
  await page.getByRole("menuitem", { name: "Save current view" }).click();
  const dialog = page.getByRole("dialog", { name: "Save current view" });
  await dialog.getByLabel("View name").fill("Expiring permits");
  await dialog.getByRole("button", { name: "Save", exact: true }).click();
  await dialog.waitFor({ state: "detached" });

  await page.getByLabel("Filter by name…").fill("");
  await page.waitForFunction(
    () => document.querySelectorAll('[data-testid="archive-row"]').length === 3,
  );
  await page.getByRole("button", { name: "Views", exact: true }).click();
  await page
    .getByRole("menuitem", { name: "Expiring permits", exact: true })
    .click();
  assert.equal(await page.getByLabel("Filter by name…").inputValue(), "permit");
  await page.waitForFunction(
    () => document.querySelectorAll('[data-testid="archive-row"]').length === 1,
  );

  await page.getByRole("button", { name: "Views", exact: true }).click();
  await page
    .getByRole("menuitem", { name: "Delete: Expiring permits" })
    .click();
  await page
    .getByRole("menuitem", { name: "Expiring permits", exact: true })
    .waitFor({ state: "detached" });
  await page.keyboard.press("Escape");
  assert.deepEqual(
    await session.kestrova.invoke("list_saved_views", { page: "archives" }),
    [],
  );

  await page.getByRole("button", { name: "Card view" }).click();
  await page.getByTestId("archive-card").first().waitFor();
  await page.reload();
  await loaded(page, "archives-page");
  await page.getByTestId("archive-card").first().waitFor();
  assert.equal(await page.getByTestId("archive-row").count(), 0);
  await shoot(page, "archives-cards");
  await page.getByRole("button", { name: "Table view" }).click();
  await page.getByTestId("archive-row").first().waitFor();
  await shoot(page, "archives-table");
  assert.deepEqual(errors, []);
});

test("a long archive list shows its first rows while the rest is read", async (t) => {
  const session = await newSession(t, browser);
  await readyLibrary(session.kestrova, session.home);
  // Made in turn, so the latest made heads the list: "Archive 69" is read
  // first and "Archive 00" last, each with a tag of its own.
  for (let i = 0; i < 70; ++i)
    await session.kestrova.invoke("create_archive", {
      payload: {
        name: `Archive ${String(i).padStart(2, "0")}`,
        type: "person",
        tags: i === 0 ? ["late"] : i === 69 ? ["early"] : [],
      },
    });
  const { page, errors } = await session.open({ timezoneId: ZONE });
  // The pages after the first wait until the test lets them through.
  let release;
  const held = new Promise((resolve) => (release = resolve));
  await page.route("**/ipc/list_archive_summaries", async (route) => {
    const { offset } = JSON.parse(route.request().postData() || "{}");
    if (offset > 0) await held;
    await route.continue();
  });
  await page.goto(new URL("/archives", page.url()).href);
  const rows = page.getByTestId("archive-row");
  await rows.first().waitFor();
  const pageRoot = page.getByTestId("archives-page");
  assert.equal(await pageRoot.getAttribute("data-loaded"), null);
  assert.equal(await rows.first().locator("a").textContent(), "Archive 69");
  await page.getByRole("status").getByText("Loading…").waitFor();
  assert.equal(
    await page.getByRole("table").getAttribute("aria-rowcount"),
    "-1",
  );
  // The tags read so far are not all the tags.
  assert.equal(await page.getByLabel("All tags").count(), 0);
  await shoot(page, "archives-first-rows");

  // A filter over a partial list would miss archives: it waits for the rest.
  await page.getByLabel("Filter by name…").fill("Archive 0");
  await page.locator('[aria-busy="true"]').waitFor();
  assert.equal(await rows.count(), 0);
  assert.equal(await page.getByText("No archives match").count(), 0);

  release();
  await loaded(page, "archives-page");
  await page.waitForFunction(
    () =>
      document.querySelectorAll('[data-testid="archive-row"]').length === 10,
  );
  assert.equal(
    await page.getByRole("table").getAttribute("aria-rowcount"),
    "11",
  );
  await page.getByLabel("All tags").selectOption("late");
  await page.waitForFunction(
    () => document.querySelectorAll('[data-testid="archive-row"]').length === 1,
  );
  assert.equal(await rows.first().locator("a").textContent(), "Archive 00");
  assert.deepEqual(errors, []);
});

test("the workbench counts what expires soon, what is missing and what failed", async (t) => {
  const session = await newSession(t, browser);
  const storage = await readyLibrary(session.kestrova, session.home);
  const invoke = session.kestrova.invoke;
  const marie = await invoke("create_archive", {
    payload: {
      name: "Marie Dupont",
      type: "person",
      templateId: "immigration-client",
    },
  });
  await addDocument(
    session,
    storage,
    marie.id,
    "lease.txt",
    "lease",
    dateIn(10),
  );
  await addDocument(
    session,
    storage,
    marie.id,
    "permit.txt",
    "permit",
    dateIn(20),
  );
  const job = await invoke("create_processing_job", {
    payload: { jobType: "ocr" },
  });
  await invoke("update_processing_job", {
    id: job.id,
    payload: { status: "failed", error: "The sidecar stopped answering" },
  });

  const { page, errors } = await session.open({ timezoneId: ZONE });
  await loaded(page, "workbench");
  const attention = page.getByTestId("attention-list");
  await attention
    .getByText("1 document expired or expiring within 14 days")
    .waitFor();
  await attention.getByText("1 archive missing required documents").waitFor();
  await attention.getByText("The sidecar stopped answering").waitFor();
  const expiring = page.getByTestId("expiring");
  await expiring.getByText("In 10 days").waitFor();
  await expiring.getByText("In 20 days").waitFor();
  assert.equal(await expiring.getByRole("listitem").count(), 2);
  await shoot(page, "workbench");

  // A passport that does not apply leaves nothing missing.
  await invoke("set_required_doc_override", {
    archiveId: marie.id,
    docKey: "passport",
    status: "na",
  });
  await page.reload();
  await loaded(page, "workbench");
  await attention
    .getByText("1 document expired or expiring within 14 days")
    .waitFor();
  assert.equal(
    await attention.getByText("archive missing required documents").count(),
    0,
  );

  await page
    .getByTestId("attention-failed")
    .getByRole("button", { name: "View all" })
    .click();
  await page.waitForURL(/\/processing$/);
  // The work inbox takes the filter from the navigation and shows it chosen.
  await page
    .getByRole("group", { name: "Filter by status" })
    .getByRole("button", { name: /^Failed/, pressed: true })
    .waitFor();
  assert.deepEqual(errors, []);
});
