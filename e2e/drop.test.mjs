// A drop of many files whose program stops part-way: the page stops the drop
// and says so once, the sidebar says the program cannot be reached, and the
// same drop once the program is back sums up what was already saved. The
// files reach the page's intake as a drop brings them, a list of paths; here
// through the "Add" menu's file picker, whose answer is the list.
import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { setTimeout as pause } from "node:timers/promises";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { startKestrova } from "./support/kestrova.mjs";
import { readyLibrary } from "./support/library.mjs";
import { newSession, screenshotBothSchemes } from "./support/session.mjs";
import { answerPickerWith } from "./support/picker.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

const FILES = 60;
const SAVED_BEFORE_STOP = 10;

test("a drop stopped by a program that is gone says so once, and its repeat sums up what was saved", async (t) => {
  const session = await newSession(t, browser);
  const { home } = session;
  await readyLibrary(session.kestrova, home);
  const folder = join(home, "Documents", "notes");
  await mkdir(folder, { recursive: true });
  const paths = [];
  for (let i = 0; i < FILES; i += 1) {
    paths.push(join(folder, `note-${i}.txt`));
    await writeFile(paths[i], `Note ${i}\n`);
  }
  const { page } = await session.open({
    prepare: (page) => answerPickerWith(page, paths),
  });
  const health = page.getByTestId("health-indicator");
  await page
    .locator('[data-testid="health-indicator"][data-tone="ok"]')
    .waitFor();
  const drop = async () => {
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await page
      .getByRole("menu")
      .getByRole("menuitem", { name: "Upload files" })
      .click();
  };

  await drop();
  while (
    (await session.kestrova.invoke("count_inbox_documents")) < SAVED_BEFORE_STOP
  )
    await pause(50);
  const { port, token } = session.kestrova;
  await session.kestrova.stop();

  const stopped = page.getByText(
    /^Kestrova is not reachable\. \d+ files? (was|were) not saved\.$/,
  );
  await stopped.waitFor();
  await page
    .locator('[data-testid="health-indicator"][data-tone="unreachable"]')
    .waitFor();
  assert.match(await health.innerText(), /Kestrova is not reachable/);
  const notSaved = Number((await stopped.innerText()).match(/(\d+) file/)[1]);
  assert.ok(notSaved > 0 && notSaved <= FILES - SAVED_BEFORE_STOP);
  assert.equal(await stopped.count(), 1);
  assert.equal(
    await page.getByText("Could not save file", { exact: true }).count(),
    0,
  );
  await screenshotBothSchemes(page, "drop-program-gone");

  // Back, the program is met by a reload of the page.
  const reloaded = page.waitForEvent("load");
  session.kestrova = await startKestrova(home, { port, token });
  await reloaded;
  await page
    .locator('[data-testid="health-indicator"]:not([data-tone="checking"])')
    .waitFor();
  const held = await session.kestrova.invoke("count_inbox_documents");
  await drop();
  const already = page.getByText(
    new RegExp(`^${held} files are already in the Inbox$`),
  );
  await already.waitFor();
  await page
    .getByText(new RegExp(`^${FILES - held} files saved to Inbox$`))
    .waitFor();
  assert.equal(
    await page.getByText("Already in the Inbox", { exact: true }).count(),
    0,
  );
  assert.equal(await session.kestrova.invoke("count_inbox_documents"), FILES);
  await screenshotBothSchemes(page, "drop-repeated");
});
