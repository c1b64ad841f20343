import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { readyLibrary } from "./support/library.mjs";
import { visit } from "./support/navigation.mjs";
import { newSession, screenshotBothSchemes } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

const TYPES = ["person", "company", "case"];

test("the relation form finds one archive among hundreds by a part of its name, from the keyboard", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  await readyLibrary(kestrova, home);
  const names = Array.from(
    { length: 300 },
    (_, i) => `Client ${String(i).padStart(4, "0")}`,
  );
  const created = [];
  for (let at = 0; at < names.length; at += 50)
    created.push(
      ...(await Promise.all(
        names.slice(at, at + 50).map((name, i) =>
          kestrova.invoke("create_archive", {
            payload: { name, type: TYPES[(at + i) % TYPES.length] },
          }),
        ),
      )),
    );
  const [self] = created;
  const wanted = created.find((a) => a.name === "Client 0177");

  const { page, errors } = await session.open();
  await visit(page, `/archives/${self.id}?tab=insights`);
  const relations = page.getByTestId("relations");
  await relations.getByRole("button", { name: "Add relation" }).click();
  const picker = relations.getByRole("button", { name: "Other archive" });
  await picker.getByText("Pick an archive…").waitFor();
  await picker.press("ArrowDown");

  const search = relations.getByRole("combobox", { name: "Search archives…" });
  assert.ok(await search.evaluate((el) => el === document.activeElement));
  const options = relations
    .getByRole("listbox", { name: "Other archive" })
    .getByRole("option");
  await options.first().waitFor();
  const drawn = await options.count();
  assert.ok(drawn > 0 && drawn < 100, `${drawn} rows drawn for 299 archives`);
  assert.equal(await options.filter({ hasText: "Client 0000" }).count(), 0);

  await search.fill("zz");
  await relations.getByText("No matching archive").waitFor();
  await search.fill("CLIENT 017");
  await relations.getByRole("option", { name: /Client 0179/ }).waitFor();
  assert.equal(await options.count(), 10);
  await screenshotBothSchemes(page, "relation-picker");
  // The arrows move through the rows until the wanted one is active.
  const activeText = () =>
    search.evaluate(
      (input) =>
        document.getElementById(input.getAttribute("aria-activedescendant"))
          ?.textContent ?? "",
    );
  for (let i = 0; i < 10 && !(await activeText()).includes("0177"); i += 1)
    await search.press("ArrowDown");
  assert.match(await activeText(), /Client 0177/);
  await search.press("Enter");
  await search.waitFor({ state: "detached" });
  await picker.getByText("Client 0177").waitFor();

  // Escape closes the list and leaves the form open.
  await picker.click();
  await search.press("Escape");
  await search.waitFor({ state: "detached" });
  await picker.getByText("Client 0177").waitFor();

  await relations
    .getByRole("combobox", { name: "Relation type" })
    .selectOption("related_case");
  await relations
    .getByRole("button", { name: "Add relation", exact: true })
    .click();
  await page.getByText("Relation added").waitFor();
  const stored = await kestrova.invoke("list_relations");
  assert.deepEqual(
    stored.map((r) => [r.fromArchiveId, r.toArchiveId, r.relationType]),
    [[self.id, wanted.id, "related_case"]],
  );
  assert.deepEqual(errors, []);
});
