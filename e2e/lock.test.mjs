import assert from "node:assert/strict";
import { readdir } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { waitForFocus } from "./support/heard.mjs";
import { encryptLibrary, readyLibrary } from "./support/library.mjs";
import { newSession, screenshotPath } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

test("a locked library shows the lock screen and opens with the right key only", async (t) => {
  const session = await newSession(t, browser);
  await readyLibrary(session.kestrova, session.home, { language: "fr" });
  const key = await encryptLibrary(session.kestrova);
  await session.restart();

  const { page, errors } = await session.open();
  const unlockCalls = [];
  page.on("request", (request) => {
    if (request.url().endsWith("/ipc/unlock_database"))
      unlockCalls.push(request.postDataJSON());
  });
  // The settings cannot be read while locked, so the lock screen speaks English.
  await page.getByRole("heading", { name: "Kestrova is locked" }).waitFor();
  await page.screenshot({ path: await screenshotPath("lock-screen") });
  const field = page.getByPlaceholder("KSTV-XXXX-XXXX-XXXX");
  assert.equal(await field.getAttribute("type"), "password");
  const unlock = page.getByRole("button", { name: "Unlock" });

  await field.fill("   ");
  await unlock.click();
  await field.fill("KSTV-AAAA-BBBB-CCCC-DDDD");
  await field.press("Enter");
  await page
    .getByRole("alert")
    .getByText("Incorrect key. Please try again.")
    .waitFor();
  assert.equal(
    await field.inputValue(),
    "KSTV-AAAA-BBBB-CCCC-DDDD",
    "the field keeps its text",
  );
  // The blank key before it sent nothing.
  assert.deepEqual(unlockCalls, [{ key: "KSTV-AAAA-BBBB-CCCC-DDDD" }]);
  assert.deepEqual(await session.kestrova.invoke("get_lock_state"), [
    true,
    false,
  ]);

  await field.fill(`  ${key} `);
  await unlock.click();
  // Once open, the library's own settings apply: its language is French.
  await page
    .getByRole("navigation")
    .getByRole("link", { name: "Atelier" })
    .waitFor();
  assert.deepEqual(await session.kestrova.invoke("get_lock_state"), [
    false,
    false,
  ]);
  assert.deepEqual(
    unlockCalls.at(-1),
    { key },
    "the key goes without its spaces",
  );
  assert.deepEqual(errors, []);
});

// Unlocked by keyboard, the screen that replaces the lock screen takes the
// focus on its heading: the first page, or the first run's first step.
for (const { opens, reset, heading } of [
  { opens: "the library", reset: false, heading: "main h1" },
  { opens: "the first run", reset: true, heading: "h1" },
])
  test(`unlocking by keyboard into ${opens} puts the focus on its heading`, async (t) => {
    const session = await newSession(t, browser);
    const storage = await readyLibrary(session.kestrova, session.home);
    const key = await encryptLibrary(session.kestrova);
    if (reset)
      await session.kestrova.invoke("reset_app", { storageRoot: storage });
    await session.restart();

    const { page, errors } = await session.open();
    await page.getByRole("heading", { name: "Kestrova is locked" }).waitFor();
    await page.keyboard.type(key);
    await page.keyboard.press("Enter");
    await page
      .getByRole("heading", { name: "Kestrova is locked" })
      .waitFor({ state: "detached" });
    const shown = page.locator(heading).first();
    await shown.waitFor();
    await waitForFocus(page, "heading", await shown.textContent());
    assert.deepEqual(errors, []);
  });

test("an encrypted library that was reset opens into onboarding once unlocked", async (t) => {
  const session = await newSession(t, browser);
  const storage = await readyLibrary(session.kestrova, session.home);
  const key = await encryptLibrary(session.kestrova);
  // A reset clears the settings, onboarding's flag among them, but the
  // database stays encrypted with the same key.
  await session.kestrova.invoke("reset_app", { storageRoot: storage });
  await session.restart();

  const { page, errors } = await session.open();
  await page.getByRole("heading", { name: "Kestrova is locked" }).waitFor();
  await page.getByPlaceholder("KSTV-XXXX-XXXX-XXXX").fill(key);
  await page.getByRole("button", { name: "Unlock" }).click();
  await page.getByRole("heading", { name: "Choose your language" }).waitFor();
  assert.equal(
    await page.getByRole("navigation").count(),
    0,
    "the application waits until onboarding is done",
  );
  assert.deepEqual(errors, []);
});

test("a library whose key is lost starts over empty once the word is typed, and the locked file is kept", async (t) => {
  const session = await newSession(t, browser);
  await readyLibrary(session.kestrova, session.home);
  await encryptLibrary(session.kestrova);
  await session.restart();

  const { page, errors } = await session.open();
  await page.getByRole("heading", { name: "Kestrova is locked" }).waitFor();
  const startOver = page.getByRole("button", {
    name: "Start over with an empty library",
  });
  await startOver.click();
  const confirm = page.getByRole("button", { name: "Start over", exact: true });
  const word = page.getByRole("textbox", { name: /Type “start over”/ });
  await word.waitFor();
  assert.equal(await confirm.isDisabled(), true);

  // Escape goes back to the key, onto the link that led away from it.
  await word.press("Escape");
  await page.getByPlaceholder("KSTV-XXXX-XXXX-XXXX").waitFor();
  await page.waitForFunction(() =>
    document.activeElement?.textContent?.includes("Start over"),
  );

  await startOver.click();
  await word.fill("start");
  assert.equal(await confirm.isDisabled(), true, "half the word is not enough");
  await word.fill("Start Over");
  await page.screenshot({ path: await screenshotPath("lock-start-over") });
  await confirm.click();

  await page.getByRole("heading", { name: "Choose your language" }).waitFor();
  assert.deepEqual(await session.kestrova.invoke("get_lock_state"), [
    false,
    false,
  ]);
  assert.equal(await session.kestrova.invoke("encryption_status"), false);
  const dataDir = join(session.home, "data", "com.kestrova.app");
  const aside = (await readdir(dataDir)).filter((name) =>
    /^kestrova\.db\.locked-[0-9a-f-]{36}\.bak$/.test(name),
  );
  assert.equal(aside.length, 1, `the locked file is kept: ${aside}`);
  assert.deepEqual(errors, []);
});
