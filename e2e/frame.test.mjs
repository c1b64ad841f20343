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
  await sidebar.getByRole("link", { name: "Archives", exact: true }).waitFor();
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
  await sidebar.getByRole("link", { name: "Archives", exact: true }).hover();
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
    { entry: "New task", path: "/reminders", form: "New task" },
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

test("Escape closes the notifications panel and the Add menu and gives the focus back; the menu follows the arrows", async (t) => {
  const session = await newSession(t, browser);
  await readyLibrary(session.kestrova, session.home);
  const { page, errors } = await session.open();
  const isFocused = (locator) =>
    locator.evaluate((el) => el === document.activeElement);

  const bell = page.getByRole("button", { name: "Notifications" });
  await bell.click();
  const panel = page.getByRole("dialog", { name: "Notifications" });
  await panel.waitFor();
  await page.keyboard.press("Escape");
  await panel.waitFor({ state: "detached" });
  assert.equal(await isFocused(bell), true, "focus is back on the bell");

  const add = page.getByRole("button", { name: "Add", exact: true });
  await add.focus();
  await page.keyboard.press("Enter");
  const menu = page.getByRole("menu");
  await menu.waitFor();
  const item = (name) => menu.getByRole("menuitem", { name });
  assert.equal(await isFocused(item("New archive")), true, "first item");
  await page.keyboard.press("ArrowDown");
  assert.equal(await isFocused(item("Upload files")), true);
  await page.keyboard.press("ArrowUp");
  await page.keyboard.press("ArrowUp");
  assert.equal(await isFocused(item("New task")), true, "up wraps to the end");
  await page.keyboard.press("Home");
  assert.equal(await isFocused(item("New archive")), true);
  await page.screenshot({ path: await screenshotPath("frame-add-menu") });
  await page.keyboard.press("Escape");
  await menu.waitFor({ state: "detached" });
  assert.equal(await isFocused(add), true, "focus is back on Add");

  // Enter on an item runs it, like a click.
  await page.keyboard.press("Enter");
  await menu.waitFor();
  await page.keyboard.press("End");
  await page.keyboard.press("Enter");
  await page.waitForURL((url) => url.pathname === "/reminders");
  assert.deepEqual(errors, []);
});

test("an unknown address shows the page-not-found page with a way home, in each language", async (t) => {
  const session = await newSession(t, browser);
  await readyLibrary(session.kestrova, session.home);
  const cases = [
    { language: "en", title: "Page not found", home: "Back to home" },
    { language: "fr", title: "Page introuvable", home: "Retour à l'accueil" },
    { language: "zh-CN", title: "页面不存在", home: "返回首页" },
  ];
  for (const c of cases) {
    await session.kestrova.invoke("update_setting", {
      key: "language",
      value: c.language,
    });
    const { page, errors } = await session.open({ path: "/no-such-page" });
    await page.getByRole("heading", { name: c.title }).waitFor();
    await page.getByText("/no-such-page", { exact: false }).waitFor();
    await page.screenshot({
      path: await screenshotPath(`frame-not-found-${c.language}`),
    });
    await page.getByRole("link", { name: c.home }).click();
    await page.waitForURL((url) => url.pathname === "/");
    await page.getByRole("heading", { name: c.title }).waitFor({
      state: "detached",
    });
    assert.deepEqual(errors, [], c.language);
  }
});
