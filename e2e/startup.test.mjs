import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { newSession, screenshotPath } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

// The error text of the database-error screen, once it shows.
async function shownDatabaseError(page) {
  await page
    .getByRole("heading", { name: "Couldn't open your library" })
    .waitFor();
  return page.getByTestId("db-error-text").textContent();
}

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
  assert.equal(await shownDatabaseError(page), initError);
  assert.equal(
    await page.getByRole("button", { name: "Open data folder" }).count(),
    1,
  );
  assert.equal(await page.getByRole("button", { name: "Retry" }).count(), 1);
  assert.equal(await page.getByText("Choose your language").count(), 0);
  await page.screenshot({ path: await screenshotPath("db-error") });
  assert.deepEqual(errors, []);
});

// A small disk of the test's own on `folder`; mounting needs root, and a run
// without it skips the test that needs one.
function mountDisk(folder) {
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=1m", "tmpfs", folder]);
  } catch {
    return false;
  }
  return true;
}

test("a data folder that cannot be written is named on the database-error screen in a sentence of ours", async (t) => {
  const dataFolder = (home) => join(home, "data", "com.kestrova.app");
  // Registered before the session's own clean-up, so it runs first: the home
  // cannot be removed while a read-only disk sits in it.
  let mountedAt = null;
  t.after(() => mountedAt && execFileSync("umount", ["-l", mountedAt]));
  const session = await newSession(t, browser, {
    prepare: async (home) => {
      await mkdir(dataFolder(home), { recursive: true });
      if (!mountDisk(dataFolder(home))) return;
      mountedAt = dataFolder(home);
      await writeFile(join(mountedAt, "kestrova.lock"), "");
      execFileSync("mount", ["-o", "remount,ro", mountedAt]);
    },
  });
  if (!mountedAt) return t.skip("this process may not mount a file system");

  assert.equal(
    await session.kestrova.invoke("get_db_init_error"),
    `The data folder ${mountedAt} cannot be written.`,
  );
  const { page, errors } = await session.open();
  assert.equal(
    await shownDatabaseError(page),
    `The data folder ${mountedAt} cannot be written. Check that its disk is connected and writable and that your account may change it, then retry.`,
  );
  assert.deepEqual(errors, []);
});
