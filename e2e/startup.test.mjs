import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { newSession, screenshotPath } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

test("a library that cannot be opened shows the database-error screen, not onboarding", async (t) => {
  const session = await newSession(t, browser, {
    // A folder where the database file belongs: found, but it cannot be opened.
    prepare: (home) =>
      mkdir(join(home, "data", "com.kestrova.app", "kestrova.db"), {
        recursive: true,
      }),
  });
  const initError = await session.kestrova.invoke("get_db_init_error");
  assert.equal(typeof initError, "string");

  const { page, errors } = await session.open();
  await page
    .getByRole("heading", { name: "Couldn't open your library" })
    .waitFor();
  assert.equal(
    await page.getByTestId("db-error-text").textContent(),
    initError,
  );
  assert.equal(
    await page.getByRole("button", { name: "Open data folder" }).count(),
    1,
  );
  assert.equal(await page.getByRole("button", { name: "Retry" }).count(), 1);
  assert.equal(await page.getByText("Choose your language").count(), 0);
  await page.screenshot({ path: await screenshotPath("db-error") });
  assert.deepEqual(errors, []);
});
