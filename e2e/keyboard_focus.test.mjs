// Everyday jobs done by keyboard alone: after each action the focus is on
// something a screen reader names (a heading, the next row), never on
// nothing, and each change of state is said in a live region.
import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { assertAccessibleBothSchemes } from "./support/axe.mjs";
import { launchBrowser } from "./support/browser.mjs";
import {
  focusedControl,
  focusedRowText,
  recordLiveRegions,
  waitForFocus,
  waitToHear,
} from "./support/heard.mjs";
import { readyLibrary } from "./support/library.mjs";
import { textPdf } from "./support/pdf.mjs";
import { answerPickerWith } from "./support/picker.mjs";
import { newSession, sessionProcessingFiles } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

// Presses Tab until `reached()` holds; fails after a page's worth of stops.
async function tabUntil(page, reached, what) {
  for (let stops = 0; stops < 60; stops += 1) {
    if (await reached()) return;
    await page.keyboard.press("Tab");
  }
  assert.fail(`Tab never reached ${what}`);
}

// Presses Tab until the focus is on a control of `role` named `name`.
const tabTo = (page, role, name) =>
  tabUntil(
    page,
    async () => {
      const control = await focusedControl(page);
      return (
        control?.role === role &&
        (name instanceof RegExp
          ? name.test(control.name)
          : control.name === name)
      );
    },
    `${role} "${name}"`,
  );

// Presses Tab until the focus is on the button `name`, then Enter.
async function pressButton(page, name) {
  await tabTo(page, "button", name);
  await page.keyboard.press("Enter");
}

const pageHeading = (page) =>
  page.locator("#main-content h1").first().textContent();

test("the first run, a page from the palette and a new archive, by keyboard", async (t) => {
  const session = await newSession(t, browser);
  const { page, context, errors } = await session.open({
    prepare: recordLiveRegions,
  });
  await context.grantPermissions(["clipboard-read", "clipboard-write"], {
    origin: new URL(page.url()).origin,
  });
  const storage = join(session.home, "Kestrova Library");
  page.on("dialog", (dialog) => dialog.accept(storage));

  await page.getByRole("heading", { name: "Choose your language" }).waitFor();
  await pressButton(page, "English");
  await waitForFocus(page, "heading", "Kestrova");

  await pressButton(page, "Get Started →");
  await waitForFocus(page, "heading", "Choose a storage folder");

  await page.keyboard.press("Tab");
  await page.keyboard.press("Enter");
  await page.getByTestId("storage-folder").getByText(storage).waitFor();
  await pressButton(page, "Next →");
  await waitForFocus(page, "heading", "Set up AI assistance");

  await pressButton(page, "Skip for now →");
  await waitForFocus(page, "heading", "Protect your data");

  const key = await page.getByTestId("generated-key").textContent();
  await pressButton(page, "Copy");
  await waitToHear(page, "Key copied to the clipboard");
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), key);
  await assertAccessibleBothSchemes(page, "focus-onboarding-key", {
    screenshot: true,
  });

  await pressButton(page, "I've saved my key →");
  await page.getByTestId("workbench").waitFor();
  await waitForFocus(page, "heading", await pageHeading(page));

  // A page from the palette: its heading, not the control the palette
  // came from.
  await page.keyboard.press("Control+k");
  await page.keyboard.type("Archives");
  await page.keyboard.press("Enter");
  await waitForFocus(page, "heading", "Archives");

  // A new archive from a template: heard, and its page's heading focused.
  await pressButton(page, "New Archive");
  await waitForFocus(page, "textbox", "Name");
  await page.keyboard.type("Émilie Laurent");
  // The template choice: "No template", then the first of the type.
  await tabUntil(
    page,
    () =>
      page.evaluate(() => document.activeElement?.name === "archive-template"),
    "the template choice",
  );
  await page.keyboard.press("ArrowDown");
  const chosen = await page
    .locator("[data-testid^='template-']:has(input:checked)")
    .getAttribute("data-testid");
  assert.equal(chosen, "template-immigration-client");
  await pressButton(page, "Create Archive");
  await waitToHear(page, "Archive “Émilie Laurent” created");
  await waitForFocus(page, "heading", "Émilie Laurent");
  const [archive] = await session.kestrova.invoke("list_archives", {});
  assert.equal(archive.templateId, "immigration-client");
  await assertAccessibleBothSchemes(page, "focus-archive-created", {
    screenshot: true,
  });
  assert.deepEqual(errors, []);
});

// What the fake model answers every chat.
const MODEL_ANSWER = {
  document_type: "invoice",
  tags: [],
  summary: "A short letter.",
};

async function processingLibrary(t, paths) {
  const session = await sessionProcessingFiles(t, browser, {
    reply: JSON.stringify(MODEL_ANSWER),
  });
  const { kestrova, home } = session;
  await readyLibrary(kestrova, home, { active_model: "qwen3:8b" });
  const scans = join(home, "scans");
  await mkdir(scans, { recursive: true });
  const files = [];
  for (const name of paths) {
    const path = join(scans, name);
    await writeFile(path, textPdf([name, "Letter"]), "latin1");
    files.push(path);
  }
  return { session, kestrova, files };
}

test("on an archive page a file indexed is heard, and a row's bin hands the focus on", async (t) => {
  const { session, kestrova, files } = await processingLibrary(t, [
    "invoice.pdf",
    "lease.pdf",
  ]);
  const archive = await kestrova.invoke("create_archive", {
    payload: { name: "Marie Dupont", type: "person" },
  });
  const { page, errors } = await session.open({
    path: `/archives/${archive.id}`,
    prepare: recordLiveRegions,
  });
  await page.getByRole("heading", { name: "Marie Dupont" }).waitFor();

  for (const file of files) {
    page.once("dialog", (dialog) => dialog.accept(file));
    await pressButton(page, "Add files");
    const name = file.split("/").at(-1);
    await waitToHear(page, `“${name}” indexed`);
  }
  await assertAccessibleBothSchemes(page, "focus-archive-indexed", {
    screenshot: true,
  });

  await tabTo(page, "button", /^Delete (invoice|lease)\.pdf$/);
  const first = await page
    .locator(":focus")
    .evaluate((bin) =>
      bin.closest("[role='group']").getAttribute("aria-label"),
    );
  const second = first === "invoice.pdf" ? "lease.pdf" : "invoice.pdf";
  await page.keyboard.press("Enter");
  await waitToHear(page, `“${first}” moved to the trash`);
  // The same control of the row that took its place.
  await waitForFocus(page, "button", `Delete ${second}`);
  assert.ok((await focusedRowText(page)).includes(second));

  // The last row goes with its list: the page's heading takes the focus.
  await pressButton(page, `Delete ${second}`);
  await waitToHear(page, `“${second}” moved to the trash`);
  await waitForFocus(page, "heading", "Marie Dupont");
  assert.deepEqual(errors, []);
});

test("files added from the Workbench lead to the Inbox, where filing hands the focus on", async (t) => {
  const { session, kestrova, files } = await processingLibrary(t, [
    "letter-1.pdf",
    "letter-2.pdf",
  ]);
  await kestrova.invoke("create_archive", {
    payload: { name: "Bréval SARL", type: "company" },
  });
  const { page, errors } = await session.open({
    prepare: async (page) => {
      await recordLiveRegions(page);
      await answerPickerWith(page, files);
    },
  });
  await page.getByTestId("workbench").waitFor();

  await pressButton(page, "Add files");
  await waitToHear(page, "2 files saved to Inbox");
  await waitForFocus(page, "heading", "Inbox");

  const rows = page.getByTestId("inbox-row");
  await rows.nth(1).waitFor();
  const names = await rows
    .getByRole("checkbox")
    .evaluateAll((boxes) => boxes.map((box) => box.getAttribute("aria-label")));
  await assertAccessibleBothSchemes(page, "focus-inbox", { screenshot: true });

  await tabTo(page, "checkbox", names[0]);
  await tabTo(page, "button", `Choose archive for ${names[0]}…`);
  for (const [at, name] of names.entries()) {
    assert.ok((await focusedRowText(page)).includes(name));
    await page.keyboard.press("Enter");
    await page.getByRole("dialog").waitFor();
    await page.keyboard.type("brév");
    await page.keyboard.press("Enter");
    await waitToHear(page, `Filed to Bréval SARL ${name}`);
    // The same control of the row that took its place, else the heading.
    if (at + 1 < names.length)
      await waitForFocus(
        page,
        "button",
        `Choose archive for ${names[at + 1]}…`,
      );
    else await waitForFocus(page, "heading", "Inbox");
  }
  await page.getByText("Inbox is clear").waitFor();
  assert.deepEqual(errors, []);
});
