import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { once } from "node:events";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { setTimeout as delay } from "node:timers/promises";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import {
  newSession,
  screenshotBothSchemes,
  screenshotPath,
} from "./support/session.mjs";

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

// Whether another connection holds the write lock of the database at `file`.
function writeLockTaken(file) {
  try {
    execFileSync("sqlite3", [file, "BEGIN IMMEDIATE; ROLLBACK;"], {
      stdio: "ignore",
    });
    return false;
  } catch {
    return true;
  }
}

test("Retry opens a library whose write lock another program held through the start", async (t) => {
  let holder = null;
  t.after(() => holder?.kill());
  const session = await newSession(t, browser, {
    prepare: async (home) => {
      const folder = join(home, "data", "com.kestrova.app");
      await mkdir(folder, { recursive: true });
      const file = join(folder, "kestrova.db");
      execFileSync("sqlite3", [
        file,
        "PRAGMA journal_mode = wal; CREATE TABLE held (x);",
      ]);
      holder = spawn("sqlite3", [file], {
        stdio: ["pipe", "ignore", "ignore"],
      });
      holder.stdin.write("BEGIN IMMEDIATE;\nINSERT INTO held VALUES (1);\n");
      for (let tries = 0; tries < 300 && !writeLockTaken(file); tries++)
        await delay(100);
    },
  });
  const lockedOut = "migrations failed: database is locked";
  assert.equal(await session.kestrova.invoke("get_db_init_error"), lockedOut);

  const { page, errors } = await session.open();
  assert.equal(await shownDatabaseError(page), lockedOut);
  const ended = once(holder, "exit");
  holder.stdin.end("COMMIT;\n");
  await ended;
  // Gone if the page were loaded again, as after a restart of the program.
  await page.evaluate(() => (window.beforeRetry = true));
  await page.getByRole("button", { name: "Retry" }).click();
  await page.getByText("Choose your language").waitFor();
  assert.equal(await page.evaluate(() => window.beforeRetry), true);
  assert.equal(await session.kestrova.invoke("get_db_init_error"), null);
  assert.deepEqual(errors, []);
});

// A computer back from a sleep finds that another one took its library over
// meanwhile (its holder record names the other now): the page leaves the
// application for the error screen that names the other computer and offers
// nothing that would write, the program answers no command, and its end
// leaves the other computer's record in place.
test("a library taken over by another computer while this one was away closes behind an error screen that names it", async (t) => {
  const session = await newSession(t, browser);
  const { page, errors } = await session.open();
  await page.getByText("Choose your language").waitFor();
  const record = join(
    session.home,
    "data",
    "com.kestrova.app",
    "kestrova.holder",
  );
  const others = [
    "kestrova-holder 1",
    "host=office-pc",
    "boot=a-boot-of-office-pc",
    "pid=4242",
    "started=1000",
    "claim=claim-of-office-pc",
    "beat=7",
    "state=running",
    "",
  ].join("\n");
  await writeFile(record, others);

  // The heartbeat finds it within its 10 s.
  await page
    .getByRole("heading", {
      name: "Your library was opened on another computer",
    })
    .waitFor({ timeout: 60_000 });
  const text = await page.getByTestId("db-error-text").textContent();
  assert.match(
    text,
    /^The library was taken over while this computer was away: Kestrova was started on the computer "office-pc" \(process 4242\)/,
  );
  // Shown under the heading, and said to a screen reader.
  for (const where of [
    page.getByRole("paragraph"),
    page.getByTestId("announcer"),
  ])
    await where.getByText("on the computer “office-pc”").waitFor();
  for (const name of ["Retry", "Restore a backup", "Open data folder"])
    assert.equal(await page.getByRole("button", { name }).count(), 0, name);
  await assert.rejects(session.kestrova.invoke("get_settings"), /taken over/);
  assert.equal(await session.kestrova.invoke("get_db_init_error"), text);
  await screenshotBothSchemes(page, "db-error-taken-over");

  await session.kestrova.stop();
  assert.equal(await readFile(record, "utf8"), others);
  assert.deepEqual(errors, []);
});
