import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { seriousViolations } from "./support/axe.mjs";
import { launchBrowser } from "./support/browser.mjs";
import { dateIn } from "./support/dates.mjs";
import { fileDocument, readyLibrary } from "./support/library.mjs";
import { runTogetherNames, sharedNames } from "./support/names.mjs";
import { writeDocx } from "./support/office.mjs";
import {
  animationsSettled,
  newSession,
  screenshotPath,
} from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

const LONG_TITLE =
  "Renew the passport of Marie Dupont before the consulate appointment";

// Text long enough that the viewer's text panel scrolls.
const LETTER = Array.from(
  { length: 80 },
  (_, i) => `Paragraph ${i + 1} of the employment letter for Marie Dupont.`,
);

// A library with something on every page: an archive holding a Word
// document, a processed PDF, tasks, an activity, a relation, a trashed
// document and `matches` documents that mention "passport".
async function furnishedLibrary(t, { matches = 3 } = {}) {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  const storage = await readyLibrary(kestrova, home, { theme: "system" });
  const marie = await kestrova.invoke("create_archive", {
    payload: { name: "Marie Dupont", type: "person" },
  });
  const atelier = await kestrova.invoke("create_archive", {
    payload: { name: "Atelier Moreau SARL", type: "company" },
  });
  await kestrova.invoke("create_relation", {
    payload: {
      fromArchiveId: marie.id,
      toArchiveId: atelier.id,
      relationType: "employee",
    },
  });
  const scans = join(home, "scans");
  await mkdir(scans, { recursive: true });
  const docxPath = join(scans, "employment-letter.docx");
  await writeDocx(docxPath, LETTER);
  const letter = await kestrova.invoke("ingest_file", {
    payload: { archiveId: marie.id, sourcePath: docxPath },
    storageRoot: storage,
  });
  await kestrova.invoke("update_document_ocr", {
    id: letter.id,
    status: "done",
    text: LETTER.join("\n"),
    fields: null,
  });
  for (let i = 0; i < matches; ++i)
    await fileDocument(kestrova, {
      home,
      storage,
      archiveId: marie.id,
      name: `passport-${String(i).padStart(3, "0")}.pdf`,
      text: `Copy ${i} of the passport of Marie Dupont.`,
    });
  const old = await fileDocument(kestrova, {
    home,
    storage,
    archiveId: atelier.id,
    name: "old-invoice.pdf",
  });
  await kestrova.invoke("trash_document", { id: old.id });
  await kestrova.invoke("create_reminder", {
    archiveId: marie.id,
    reminderType: "follow_up",
    title: LONG_TITLE,
    notes: "Bring two photographs",
    dueDate: dateIn(-1),
  });
  await kestrova.invoke("create_reminder", {
    archiveId: marie.id,
    reminderType: "expiry",
    title: "Passport expires",
    dueDate: dateIn(5),
    suggested: true,
  });
  return { session, marie, letter };
}

const SETTINGS_SECTIONS = [
  "General",
  "Storage",
  "Backup",
  "Local AI",
  "Privacy & Security",
  "Templates",
  "Diagnostics",
  "Advanced",
];

// The dialog that `button` in the Settings section `tab` opens.
const settingsDialog = (name, tab, button) => ({
  name,
  path: "/settings",
  ready: "main h1",
  open: async (page) => {
    await page.getByRole("tab", { name: tab }).click();
    await page.getByRole("button", { name: button }).click();
    await page.getByRole("dialog").waitFor();
  },
});

const loaded = (testId) => `[data-testid="${testId}"][data-loaded="true"]`;

// Every page and main dialog: where it lives, what shows it is drawn, and
// for a dialog how it is opened there.
function visits({ marie, letter }) {
  const archive = `/archives/${marie.id}`;
  return [
    { name: "workbench", path: "/", ready: loaded("workbench") },
    { name: "inbox", path: "/inbox", ready: '[data-testid="inbox-page"]' },
    {
      name: "processing",
      path: "/processing",
      ready: '[data-testid="processing-page"]',
    },
    { name: "archives", path: "/archives", ready: loaded("archives-page") },
    {
      name: "new-archive-dialog",
      path: "/archives",
      ready: loaded("archives-page"),
      open: async (page) => {
        await page.getByRole("button", { name: "New Archive" }).first().click();
        await page.getByRole("dialog", { name: "New Archive" }).waitFor();
      },
    },
    ...["files", "overview", "tasks", "activity", "insights"].map((tab) => ({
      name: `archive-${tab}`,
      path: `${archive}?tab=${tab}`,
      ready: `[data-testid="archive-page"] [role="tab"][data-tab="${tab}"][aria-selected="true"]`,
    })),
    ...["Export", "Delete archive"].map((item) => ({
      name: `archive-${item.toLowerCase().replace(" ", "-")}-dialog`,
      path: archive,
      ready: '[data-testid="archive-page"]',
      open: async (page) => {
        await page.getByRole("button", { name: "More" }).click();
        await page.getByRole("menuitem", { name: item }).click();
        await page.getByRole("dialog").waitFor();
      },
    })),
    {
      name: "phone-upload-dialog",
      path: archive,
      ready: '[data-testid="archive-page"]',
      open: async (page) => {
        await page.getByRole("button", { name: "More" }).click();
        await page.getByRole("menuitem", { name: "Mobile Upload" }).click();
        await page.getByRole("dialog").getByText("Server active").waitFor();
      },
    },
    {
      name: "fields-editor-dialog",
      path: `${archive}?tab=overview`,
      ready: '[data-testid="archive-page"]',
      open: async (page) => {
        await page.getByRole("button", { name: "Edit details" }).click();
        await page.getByRole("dialog", { name: "Edit details" }).waitFor();
      },
    },
    {
      name: "archive-more-menu",
      path: archive,
      ready: '[data-testid="archive-page"]',
      open: async (page) => {
        await page.getByRole("button", { name: "More" }).click();
        await page.getByRole("menu").waitFor();
      },
    },
    {
      name: "document-viewer",
      path: `${archive}?tab=files&doc=${letter.id}`,
      ready: '[data-testid="document-viewer"] [role="region"]',
    },
    {
      name: "search",
      path: "/search?q=passport",
      ready: '[data-testid="search-results"]',
    },
    { name: "timeline", path: "/timeline", ready: loaded("timeline-page") },
    { name: "graph", path: "/graph", ready: '[data-testid="graph-page"]' },
    { name: "insights", path: "/insights", ready: '[data-loaded="true"]' },
    { name: "tasks", path: "/reminders", ready: loaded("tasks-page") },
    {
      name: "new-task-dialog",
      path: "/reminders",
      ready: loaded("tasks-page"),
      open: async (page) => {
        await page.getByRole("button", { name: "New task" }).first().click();
        await page.getByRole("dialog", { name: "New task" }).waitFor();
      },
    },
    { name: "reports", path: "/reports", ready: loaded("reports-page") },
    {
      name: "reports-missing",
      path: "/reports",
      ready: loaded("reports-page"),
      open: (page) =>
        page.getByRole("tab", { name: "Missing Documents" }).click(),
    },
    { name: "ai-chat", path: "/ai", ready: '[data-testid="ai-chat-page"] h1' },
    ...SETTINGS_SECTIONS.map((section) => ({
      name: `settings-${section.toLowerCase().replace(/\W+/g, "-")}`,
      path: "/settings",
      ready: "main h1",
      open: async (page) => {
        await page.getByRole("tab", { name: section }).click();
        await page
          .getByRole("tab", { name: section, selected: true })
          .waitFor();
      },
    })),
    settingsDialog("new-template-dialog", "Templates", "New Template"),
    settingsDialog("reset-dialog", "Advanced", "Reset Application"),
    { name: "trash", path: "/trash", ready: loaded("trash-page") },
    {
      name: "delete-forever-dialog",
      path: "/trash",
      ready: loaded("trash-page"),
      open: async (page) => {
        await page
          .getByRole("button", { name: "Delete forever" })
          .first()
          .click();
        await page.getByRole("dialog").waitFor();
      },
    },
    {
      name: "command-palette",
      path: "/",
      ready: loaded("workbench"),
      open: async (page) => {
        await page.keyboard.press("Control+k");
        await page.getByRole("dialog").waitFor();
      },
    },
    { name: "not-found", path: "/no-such-page", ready: "main h1" },
  ];
}

// Elements of the main area reaching past the window's right edge.
function cutOff(page) {
  return page.evaluate(() => {
    const edge = document.documentElement.clientWidth;
    return [...document.querySelectorAll("main *")]
      .filter((el) => {
        const box = el.getBoundingClientRect();
        return box.width > 0 && box.right > edge + 0.5;
      })
      .slice(0, 3)
      .map(
        (el) =>
          `${el.tagName.toLowerCase()} "${el.textContent.trim().slice(0, 30)}"`,
      );
  });
}

test("axe-core finds nothing serious on any page or main dialog, light and dark, wide and at 200% zoom", async (t) => {
  const library = await furnishedLibrary(t);
  const found = [];
  for (const size of [
    { width: 1280, height: 800 },
    { width: 640, height: 400 },
  ])
    for (const colorScheme of ["light", "dark"]) {
      const { page, errors } = await library.session.open({ colorScheme });
      await page.setViewportSize(size);
      for (const visit of visits(library)) {
        const where = `${visit.name} ${colorScheme} ${size.width}`;
        await page.goto(new URL(visit.path, page.url()).href);
        await page.locator(visit.ready).first().waitFor();
        await visit.open?.(page);
        await animationsSettled(page);
        for (const violation of await seriousViolations(page))
          found.push(`${where}: ${violation}`);
        if (size.width < 1280)
          for (const element of await cutOff(page))
            found.push(`${where}: cut off at the right edge: ${element}`);
        await page.screenshot({
          path: await screenshotPath(
            `access-${visit.name}-${size.width}-${colorScheme}`,
          ),
        });
      }
      assert.deepEqual(errors, [], `${colorScheme} ${size.width}`);
    }
  assert.deepEqual(found, []);
});

test("on every page and main dialog each control has a name of its own, read as words", async (t) => {
  const library = await furnishedLibrary(t);
  const { page, errors } = await library.session.open();
  const found = [];
  for (const visit of visits(library)) {
    await page.goto(new URL(visit.path, page.url()).href);
    await page.locator(visit.ready).first().waitFor();
    await visit.open?.(page);
    await animationsSettled(page);
    for (const shared of await sharedNames(page))
      found.push(`${visit.name}: the same name on many controls: ${shared}`);
    for (const name of await runTogetherNames(page))
      found.push(`${visit.name}: words run together: ${name}`);
    // A required field says so, and its asterisk is no part of its name.
    if (
      visit.name.endsWith("template-dialog") ||
      visit.name === "new-archive-dialog"
    ) {
      const field = page
        .getByRole("dialog")
        .getByRole("textbox", { name: "Name", exact: true });
      assert.equal(
        await field.getAttribute("aria-required"),
        "true",
        visit.name,
      );
    }
  }
  assert.deepEqual(found, []);
  assert.deepEqual(errors, []);
});

// Tab alone reaches `region` within `stops` stops, and End then scrolls it
// to its end.
async function tabAndScrollToEnd(page, region, stops) {
  const focused = () => region.evaluate((el) => el === document.activeElement);
  for (let stop = 0; stop < stops && !(await focused()); ++stop)
    await page.keyboard.press("Tab");
  assert.equal(await focused(), true, "Tab reaches the scrolling region");
  await page.keyboard.press("End");
  await page.waitForFunction(
    (el) => el.scrollTop + el.clientHeight >= el.scrollHeight - 1,
    await region.elementHandle(),
  );
}

test("the first Tab stop skips to the content, and the viewer's text scrolls by keyboard alone", async (t) => {
  const library = await furnishedLibrary(t);
  const { page } = await library.session.open({
    path: `/archives/${library.marie.id}`,
  });
  await page.locator('[data-testid="archive-page"]').waitFor();

  await page.keyboard.press("Tab");
  const skip = page.getByRole("link", { name: "Skip to content" });
  await page.waitForFunction(
    () => document.activeElement?.textContent === "Skip to content",
  );
  const box = await skip.boundingBox();
  assert.ok(box && box.width > 20 && box.height > 10, "shown when focused");
  await page.screenshot({ path: await screenshotPath("access-skip-link") });
  await page.keyboard.press("Enter");
  await page.waitForFunction(
    () => document.activeElement?.id === "main-content",
  );
  await page.keyboard.press("Tab");
  assert.equal(
    await page.evaluate(() => document.activeElement?.closest("main") !== null),
    true,
    "the next stop is in the content, past the sidebar and the top bar",
  );

  await page.goto(
    new URL(
      `/archives/${library.marie.id}?tab=files&doc=${library.letter.id}`,
      page.url(),
    ).href,
  );
  const panel = page
    .getByTestId("document-viewer")
    .getByRole("region", { name: "Extracted text" });
  await panel.getByText("Paragraph 80 of").waitFor({ state: "attached" });
  await tabAndScrollToEnd(page, panel, 60);
  await panel.getByText("Paragraph 80 of").waitFor();
});

test("at 640×400 the sidebar keeps to its icons and task rows and archive tabs are whole", async (t) => {
  const library = await furnishedLibrary(t);
  const { page, errors } = await library.session.open({ path: "/reminders" });
  await page.setViewportSize({ width: 640, height: 400 });
  await page.locator(loaded("tasks-page")).waitFor();
  await page.getByRole("tab", { name: /^Overdue/ }).click();
  const row = page.getByTestId("task-row").filter({ hasText: LONG_TITLE });
  await row.waitFor();
  const aside = await page.locator("aside").boundingBox();
  assert.ok(aside.width <= 56, `sidebar ${aside.width} px wide`);

  const measure = (locator) =>
    locator.evaluate((el) => {
      const edge = document.documentElement.clientWidth;
      const outside = [el, ...el.querySelectorAll("*")]
        .filter((part) => {
          const box = part.getBoundingClientRect();
          return box.width > 0 && (box.left < 0 || box.right > edge + 0.5);
        })
        .map((part) => part.textContent.trim().slice(0, 30));
      const clipped = [...el.querySelectorAll("button, [role=tab]")]
        .filter((part) => part.scrollWidth > part.clientWidth + 1)
        .map((part) => part.textContent.trim());
      return { outside, clipped };
    });
  assert.deepEqual(await measure(row), { outside: [], clipped: [] });
  const title = row.getByText(LONG_TITLE);
  const lineHeight = await title.evaluate(
    (el) => parseFloat(getComputedStyle(el).lineHeight) || 20,
  );
  const { height } = await title.boundingBox();
  assert.ok(
    height < lineHeight * 3.5,
    `the title takes ${height} px, not a word per line`,
  );
  await page.screenshot({ path: await screenshotPath("access-tasks-640") });

  // Opened there, the sidebar lies over the page and goes with Escape.
  await page.getByRole("button", { name: "Expand sidebar" }).click();
  await page.getByRole("link", { name: "Archives" }).first().waitFor();
  assert.deepEqual(await measure(row), { outside: [], clipped: [] });
  await page.keyboard.press("Escape");
  await page.getByRole("button", { name: "Expand sidebar" }).waitFor();

  await page.goto(new URL(`/archives/${library.marie.id}`, page.url()).href);
  const tabs = page.getByRole("tablist");
  await tabs.getByRole("tab", { name: /^Insights/ }).waitFor();
  assert.deepEqual(await measure(tabs), { outside: [], clipped: [] });
  const hidden = await tabs.evaluate((el) => el.scrollWidth - el.clientWidth);
  assert.ok(hidden <= 1, `${hidden} px of the tabs hidden`);
  await page.screenshot({ path: await screenshotPath("access-archive-640") });
  assert.deepEqual(errors, []);
});

test("at 640×400 the keyboard alone scrolls a dialog's body to its last line", async (t) => {
  const library = await furnishedLibrary(t);
  const { page, errors } = await library.session.open({
    path: `/archives/${library.marie.id}`,
  });
  await page.setViewportSize({ width: 640, height: 400 });
  await page.locator('[data-testid="archive-page"]').waitFor();
  await page.getByRole("button", { name: "More" }).click();
  await page.getByRole("menuitem", { name: "Mobile Upload" }).click();
  const dialog = page.getByRole("dialog", { name: "Mobile Upload" });
  await dialog.getByText("Server active").waitFor();
  const body = dialog.getByRole("region", { name: "Mobile Upload" });
  await body.waitFor();
  assert.equal(
    await dialog
      .getByRole("button", { name: "Close" })
      .evaluate((el) => el === document.activeElement),
    true,
    "the dialog opens on its first control, not on its body",
  );
  await tabAndScrollToEnd(page, body, 5);
  const note = dialog.getByText("Phone and computer must be on the same");
  const [noteBox, bodyBox] = [
    await note.boundingBox(),
    await body.boundingBox(),
  ];
  assert.ok(
    noteBox.y + noteBox.height <= bodyBox.y + bodyBox.height + 1,
    "the Wi-Fi note is in view",
  );
  await page.screenshot({
    path: await screenshotPath("access-phone-dialog-640"),
  });
  assert.deepEqual(errors, []);
});

test("a search with more matches than shown says how many and shows more", async (t) => {
  const library = await furnishedLibrary(t, { matches: 65 });
  const { page, errors } = await library.session.open();
  await page.goto(new URL("/search?q=passport", page.url()).href);
  const results = page.getByTestId("search-results");
  await results.waitFor();
  const total = page.getByTestId("search-total");
  await total.getByText("60 of 65 results").waitFor();
  assert.equal(await results.getAttribute("data-count"), "60");

  await page.getByRole("button", { name: "Show more" }).click();
  await page.waitForFunction(
    () =>
      document.querySelector('[data-testid="search-results"]')?.dataset
        .count === "65",
  );
  await total.getByText("65 results", { exact: true }).waitFor();
  assert.equal(
    await page.getByRole("button", { name: "Show more" }).count(),
    0,
  );
  await page.screenshot({ path: await screenshotPath("access-search-more") });
  assert.deepEqual(errors, []);
});
