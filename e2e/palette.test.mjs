import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { readyLibrary } from "./support/library.mjs";
import { newSession } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

test("Ctrl+K opens the palette, which finds pages and archives", async (t) => {
  const session = await newSession(t, browser);
  await readyLibrary(session.kestrova, session.home);
  const archive = await session.kestrova.invoke("create_archive", {
    payload: { name: "Émilie Laurent", type: "person" },
  });

  const { page, errors } = await session.open();
  const search = page.getByRole("searchbox", {
    name: "Search archives and documents…",
  });
  await search.waitFor();
  await search.focus();

  const palette = page.getByRole("dialog", {
    name: "Search archives, jump to a page, or run an action…",
  });
  const input = palette.getByRole("combobox");
  const selected = palette.locator('[role="option"][aria-selected="true"]');

  await page.keyboard.press("Control+k");
  await palette.waitFor();
  assert.equal(
    await input.evaluate((el) => el === document.activeElement),
    true,
    "the input has the focus",
  );
  // Without a query: the three actions first, then the archive, then the pages.
  const ids = await palette
    .locator("[data-item]")
    .evaluateAll((els) => els.map((e) => e.dataset.item));
  assert.deepEqual(ids.slice(0, 4), [
    "act-new-archive",
    "act-upload",
    "act-new-reminder",
    `archive-${archive.id}`,
  ]);
  assert.equal(ids.at(-1), "page-settings");

  await input.fill("sett");
  assert.equal(await selected.textContent(), "Settings");
  assert.equal(
    await palette.locator("[data-item]").last().textContent(),
    "Search documents for “sett”",
  );
  await input.press("Enter");
  await palette.waitFor({ state: "detached" });
  assert.equal(new URL(page.url()).pathname, "/settings");
  assert.equal(
    await page
      .getByRole("link", { name: "Settings" })
      .getAttribute("aria-current"),
    "page",
  );

  // Arrow keys move the selection and wrap around; the query picks the archive.
  await page.keyboard.press("Control+k");
  await input.fill("émilie");
  assert.equal(
    await selected.getAttribute("data-item"),
    `archive-${archive.id}`,
  );
  await input.press("ArrowUp");
  assert.equal(await selected.getAttribute("data-item"), "search-docs");
  await input.press("ArrowDown");
  await input.press("Enter");
  await palette.waitFor({ state: "detached" });
  assert.equal(new URL(page.url()).pathname, `/archives/${archive.id}`);

  // Escape closes it and gives the focus back; Ctrl+K again toggles it.
  await search.focus();
  await page.keyboard.press("Control+k");
  await palette.waitFor();
  await page.keyboard.press("Escape");
  await palette.waitFor({ state: "detached" });
  assert.equal(
    await search.evaluate((el) => el === document.activeElement),
    true,
    "focus is back",
  );
  await page.keyboard.press("Control+k");
  await palette.waitFor();
  await page.keyboard.press("Control+k");
  await palette.waitFor({ state: "detached" });
  assert.deepEqual(errors, []);
});
