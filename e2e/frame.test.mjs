import assert from "node:assert/strict";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { readyLibrary } from "./support/library.mjs";
import { newSession, screenshotPath } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

test("the sidebar collapses to icons with tooltips and expands again", async (t) => {
  const session = await newSession(t, browser);
  await readyLibrary(session.kestrova, session.home);
  const { page, errors } = await session.open();
  const sidebar = page.locator("aside");
  await page.getByRole("link", { name: "Archives" }).waitFor();
  assert.equal(
    await sidebar.evaluate((el) => el.getBoundingClientRect().width),
    224,
  );

  await page.getByRole("button", { name: "Collapse sidebar" }).click();
  await page.waitForFunction(
    () => document.querySelector("aside").getBoundingClientRect().width === 56,
  );
  assert.equal(
    await sidebar.getByText("Archives").count(),
    0,
    "labels leave the sidebar",
  );
  await sidebar.getByRole("link", { name: "Archives" }).hover();
  await page.getByRole("tooltip", { name: "Archives" }).waitFor();
  await page.screenshot({ path: await screenshotPath("frame-collapsed") });

  await page.getByRole("button", { name: "Expand sidebar" }).click();
  await page.waitForFunction(
    () => document.querySelector("aside").getBoundingClientRect().width === 224,
  );
  assert.deepEqual(errors, []);
});

test("the Add menu opens its pages and reports a file it could not save", async (t) => {
  const session = await newSession(t, browser);
  await readyLibrary(session.kestrova, session.home);
  const { page, errors } = await session.open();
  const add = page.getByRole("button", { name: "Add", exact: true });
  const menu = page.getByRole("menu");

  const cases = [
    { entry: "New archive", path: "/archives", form: "New Archive" },
    { entry: "New task", path: "/reminders" },
  ];
  for (const c of cases) {
    await add.click();
    await menu.getByRole("menuitem", { name: c.entry }).click();
    await menu.waitFor({ state: "detached" });
    assert.equal(new URL(page.url()).pathname, c.path, c.entry);
    if (c.form) {
      // The page opens its form at once; Escape closes it.
      const form = page.getByRole("dialog", { name: c.form });
      await form.waitFor();
      await page.keyboard.press("Escape");
      await form.waitFor({ state: "detached" });
    }
  }

  // In a browser the files are typed in; a missing one is reported by name.
  const missing = join(session.home, "scans", "missing passport.pdf");
  page.once("dialog", (dialog) => dialog.accept(missing));
  await add.click();
  await menu.getByRole("menuitem", { name: "Upload files" }).click();
  const toast = page.getByRole("alert");
  await toast.getByText("Could not save file").waitFor();
  await toast.getByText("missing passport.pdf", { exact: true }).waitFor();
  assert.equal(
    new URL(page.url()).pathname,
    "/reminders",
    "nothing saved, so no move to the inbox",
  );
  await toast.getByRole("button", { name: "Dismiss" }).click();
  await toast.waitFor({ state: "detached" });
  assert.deepEqual(errors, []);
});
