// The program stops while a page is open, then starts again on the same
// port and bridge token (as its own restart does): the page tells that the
// program is gone rather than blaming the storage, and comes back by itself.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { startKestrova } from "./support/kestrova.mjs";
import { fileDocument, readyLibrary } from "./support/library.mjs";
import { visit } from "./support/navigation.mjs";
import { newSession, screenshotBothSchemes } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

// Texts of a page that took a stopped program for a broken storage folder, or
// kept the failures of a program not yet ready.
const WRONG_TEXTS = ["Storage unavailable", "Not accessible", "no such table"];

async function assertNoWrongText(page, when) {
  const body = await page.locator("body").innerText();
  for (const text of WRONG_TEXTS)
    assert.ok(!body.includes(text), `${when}, the page says "${text}"`);
}

const settledHealth = (page) =>
  page.locator('[data-testid="health-indicator"]:not([data-tone="checking"])');

test("a stopped program is shown as not reachable, and the page comes back when it starts again", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  const storage = await readyLibrary(kestrova, home);
  const archive = await kestrova.invoke("create_archive", {
    payload: { name: "Marie Dupont", type: "person" },
  });
  await fileDocument(kestrova, {
    home,
    storage,
    archiveId: archive.id,
    name: "passport.pdf",
    text: "Passport of Marie Dupont",
  });

  const { page, errors } = await session.open({ path: "/archives" });
  await page.getByText("Marie Dupont").first().waitFor();
  await settledHealth(page).waitFor();
  const { port, token } = kestrova;
  await kestrova.stop();

  // The workbench checks the storage folder when it opens: the program does
  // not answer, so the folder cannot be judged.
  await page
    .getByRole("navigation")
    .getByRole("link", { name: "Workbench" })
    .click();
  await page
    .getByRole("button", {
      name: "Kestrova is not reachable. Start it again; this page reconnects by itself.",
    })
    .waitFor();
  // The indicator learns it at its next check, within a minute.
  const indicator = page.locator(
    '[data-testid="health-indicator"][data-tone="unreachable"]',
  );
  await indicator.waitFor();
  assert.equal(
    (await indicator.innerText()).trim(),
    "Kestrova is not reachable",
  );
  await assertNoWrongText(page, "while the program is stopped");
  assert.equal(
    await page.getByTestId("workbench-summary").innerText(),
    "",
    "lists that could not be read are no sign that nothing needs attention",
  );
  await screenshotBothSchemes(page, "program-unreachable");

  // The event stream opens again once the program is back, and the page
  // starts afresh from it.
  const reloaded = page.waitForEvent("load");
  session.kestrova = await startKestrova(home, { port, token });
  await reloaded;
  const health = await settledHealth(page).getAttribute("data-tone");
  assert.ok(
    health === "ok" || health === "degraded",
    `the indicator says ${health} once the program is back`,
  );
  await page.getByTestId("workbench-summary").waitFor();
  assert.equal(
    await page.getByText("Kestrova is not reachable").count(),
    0,
    "no banner nor indicator still says the program is gone",
  );
  await visit(page, `/archives/${archive.id}`);
  await page.getByText("passport.pdf").first().waitFor();
  await assertNoWrongText(page, "once the program is back");
  await screenshotBothSchemes(page, "program-back");
  assert.deepEqual(errors, []);
});
