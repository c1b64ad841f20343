import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { readyLibrary } from "./support/library.mjs";
import { visit } from "./support/navigation.mjs";
import { newSession } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

test("after Settings shows the templates, the built-in ones still count everywhere", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  await readyLibrary(kestrova, home);
  await kestrova.invoke("create_archive", {
    payload: {
      name: "Amara Osei",
      type: "person",
      templateId: "immigration-client",
    },
  });

  // Settings is the first page to read the templates.
  const { page, errors } = await session.open({ path: "/settings" });
  await page.getByRole("tab", { name: "Templates" }).click();
  const section = page.locator(
    '[data-settings-section="templates"][data-ready="true"]',
  );
  await section.waitFor();
  await section.getByText("Built-in").first().waitFor();

  await visit(page, "/archives");
  const row = page.getByText("Amara Osei").first();
  await row.waitFor();
  await page
    // A badge's text begins with the space only a screen reader gets.
    .getByText(/^\s*\d+ missing$/)
    .first()
    .waitFor();

  await visit(page, "/reports", { tab: "missing" });
  const card = page
    .getByTestId("missing-card")
    .filter({ hasText: "Amara Osei" });
  const complete = page.getByText("All archives are complete");
  await card.or(complete).first().waitFor();
  assert.equal(await complete.count(), 0);
  assert.deepEqual(errors, []);
});
