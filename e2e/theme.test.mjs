import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { readyLibrary } from "./support/library.mjs";
import { newSession, screenshotPath } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

// The colour the stylesheet gives the page's background, as the browser computes it.
function backgrounds(page) {
  return page.evaluate(() => {
    const probe = (value) => {
      const el = document.createElement("div");
      el.style.backgroundColor = value;
      document.body.append(el);
      const colour = getComputedStyle(el).backgroundColor;
      el.remove();
      return colour;
    };
    return {
      body: getComputedStyle(document.body).backgroundColor,
      light: probe("hsl(42 22% 97%)"),
      dark: probe("hsl(220 15% 9%)"),
      sepia: probe("hsl(36 14% 86%)"),
      classes: document.documentElement.className,
      scheme: document.documentElement.style.colorScheme,
      filter: getComputedStyle(document.documentElement).filter,
    };
  });
}

test("the frame in the light and dark themes, saved for a look", async (t) => {
  const cases = [
    {
      theme: "light",
      system: "dark",
      want: "light",
      classes: "",
      scheme: "light",
    },
    {
      theme: "dark",
      system: "light",
      want: "dark",
      classes: "dark",
      scheme: "dark",
    },
    {
      theme: "sepia",
      system: "dark",
      want: "sepia",
      classes: "sepia",
      scheme: "light",
    },
  ];
  const session = await newSession(t, browser);
  await readyLibrary(session.kestrova, session.home);
  await session.kestrova.invoke("create_archive", {
    payload: { name: "Atelier Moreau SARL", type: "company" },
  });
  for (const c of cases) {
    await session.kestrova.invoke("update_setting", {
      key: "theme",
      value: c.theme,
    });
    const { page, errors } = await session.open({ colorScheme: c.system });
    await page
      .getByRole("navigation")
      .getByRole("link", { name: "Workbench" })
      .waitFor();
    // The health dot settles before the picture is taken.
    await page
      .locator('[data-testid="health-indicator"]:not([data-tone="checking"])')
      .waitFor();
    const seen = await backgrounds(page);
    assert.equal(seen.body, seen[c.want], c.theme);
    assert.equal(seen.classes.trim(), c.classes, c.theme);
    assert.equal(seen.scheme, c.scheme, c.theme);
    assert.equal(
      seen.filter,
      "none",
      `${c.theme}: the page is drawn unfiltered`,
    );
    await page.screenshot({ path: await screenshotPath(`frame-${c.theme}`) });
    if (c.theme !== "sepia") {
      await page.keyboard.press("Control+k");
      await page.getByRole("dialog").waitFor();
      await page.screenshot({
        path: await screenshotPath(`palette-${c.theme}`),
      });
    }
    assert.deepEqual(errors, [], c.theme);
  }
});

test("the system theme follows the system's preference as it changes", async (t) => {
  const session = await newSession(t, browser);
  await readyLibrary(session.kestrova, session.home, { theme: "system" });
  const { page } = await session.open({ colorScheme: "dark" });
  await page
    .getByRole("navigation")
    .getByRole("link", { name: "Workbench" })
    .waitFor();
  let seen = await backgrounds(page);
  assert.equal(seen.body, seen.dark);
  assert.equal(seen.scheme, "dark");

  await page.emulateMedia({ colorScheme: "light" });
  await page.waitForFunction(
    () => !document.documentElement.classList.contains("dark"),
  );
  seen = await backgrounds(page);
  assert.equal(seen.body, seen.light);
  assert.equal(seen.scheme, "light");
});
