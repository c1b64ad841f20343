import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { fieldsWith, fileDocument, readyLibrary } from "./support/library.mjs";
import { visit } from "./support/navigation.mjs";
import { newSession, screenshotBothSchemes } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

test("the activity feed filters by kind and shows more on demand", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  await readyLibrary(kestrova, home);
  const ana = await kestrova.invoke("create_archive", {
    payload: { name: "Ana Li", type: "person" },
  });
  for (let i = 0; i < 52; ++i)
    await kestrova.invoke("log_activity", {
      archiveId: ana.id,
      kind: "file_added",
      detail: JSON.stringify({ filename: `scan-${i}.pdf` }),
    });
  for (let i = 0; i < 3; ++i)
    await kestrova.invoke("log_activity", {
      kind: "export",
      detail: JSON.stringify({ count: 3 }),
    });

  const { page, errors } = await session.open();
  await page.locator("aside").waitFor();
  await visit(page, "/insights");
  const feed = page.locator(
    '[data-testid="activity-feed"][data-loaded="true"]',
  );
  await feed.waitFor();
  const entries = page.getByTestId("activity-entry");
  await page.getByRole("button", { name: "Show more" }).waitFor();
  assert.equal(await entries.count(), 50);
  await screenshotBothSchemes(page, "insights");

  await page.getByRole("button", { name: "Show more" }).click();
  await page.waitForFunction(
    () =>
      document.querySelectorAll('[data-testid="activity-entry"]').length === 55,
  );
  // All 55 came back: there is no more to ask for.
  assert.equal(
    await page.getByRole("button", { name: "Show more" }).count(),
    0,
  );

  await page.getByRole("button", { name: "Exports", exact: true }).click();
  await page.waitForFunction(
    () =>
      document.querySelectorAll('[data-testid="activity-entry"]').length === 3,
  );
  assert.deepEqual(
    await entries
      .allInnerTexts()
      .then((texts) => texts.map((text) => text.split("\n")[0])),
    ["Exported · 3", "Exported · 3", "Exported · 3"],
  );
  await page.getByRole("button", { name: "Files added" }).click();
  await entries.filter({ hasText: "File added · scan-51.pdf" }).waitFor();
  await entries.first().getByRole("link", { name: "Ana Li" }).waitFor();
  assert.deepEqual(errors, []);
});

test("timeline by month, and the graph turns a shared e-mail into a relation", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  const storage = await readyLibrary(kestrova, home);
  const ana = await kestrova.invoke("create_archive", {
    payload: { name: "Ana Li", type: "person" },
  });
  const acme = await kestrova.invoke("create_archive", {
    payload: { name: "Acme Logistics", type: "company" },
  });
  await kestrova.invoke("create_archive", {
    payload: { name: "Visa 2026", type: "case" },
  });
  const shared = "ana.li@acme.example";
  for (const [archive, name] of [
    [ana, "payslip.pdf"],
    [acme, "contract.pdf"],
  ]) {
    const doc = await fileDocument(kestrova, {
      home,
      storage,
      archiveId: archive.id,
      name,
      text: `${name} for ${shared}`,
      fields: fieldsWith({ emails: [shared] }),
    });
    await kestrova.invoke("update_document_classification", {
      id: doc.id,
      documentType: name === "payslip.pdf" ? "tax_document" : "contract",
      summary: `Summary of ${name}`,
    });
  }

  const { page, errors } = await session.open();
  await page.locator("aside").waitFor();
  await visit(page, "/timeline");
  await page
    .locator('[data-testid="timeline-page"][data-loaded="true"]')
    .waitFor();
  await page.getByTestId("timeline-entry").first().waitFor();
  assert.equal(await page.getByTestId("timeline-month").count(), 1);
  assert.equal(await page.getByTestId("timeline-entry").count(), 2);
  // Types by the names the page has for them; the filter offers those held.
  await page.getByTestId("timeline-entry").getByText("Tax document").waitFor();
  assert.deepEqual(
    await page
      .getByRole("combobox", { name: "All document types" })
      .locator("option")
      .allTextContents(),
    ["All document types", "Contract", "Tax document"],
  );
  await screenshotBothSchemes(page, "timeline");
  await page.getByRole("button", { name: "Company" }).click();
  await page.waitForFunction(
    () =>
      document.querySelectorAll('[data-testid="timeline-entry"]').length === 1,
  );
  await page.getByRole("button", { name: "Expiry date" }).click();
  await page.getByText("No date", { exact: true }).waitFor();

  await visit(page, "/graph");
  await page.locator('[data-testid="graph-page"]').waitFor();
  await page.getByText("1 suggested relation from shared names").waitFor();
  const edge = page.locator('.react-flow__edge[data-id^="suggested:"]');
  await edge.waitFor();
  // With no relation yet there is no type to filter by, and no empty bar.
  const filterBar = page.getByText("Filter by type:");
  assert.equal(await filterBar.count(), 0);
  await screenshotBothSchemes(page, "graph");
  await edge.getByText(`+ ${shared}`).waitFor();
  await edge.click();
  await page.getByText("Relation added").waitFor();
  await edge.waitFor({ state: "detached" });
  await filterBar.waitFor();
  const relations = await kestrova.invoke("list_relations");
  assert.equal(relations.length, 1);
  assert.equal(relations[0].relationType, "other");
  assert.equal(relations[0].label, shared);
  assert.deepEqual(
    [relations[0].fromArchiveId, relations[0].toArchiveId],
    [ana.id, acme.id].sort(),
  );
  // The relation is drawn now, named by its label.
  await page
    .locator(`.react-flow__edge[data-id="${relations[0].id}"]`)
    .waitFor();
  // Nodes take the focus, and Enter opens the archive.
  await page.locator(`.react-flow__node[data-id="${ana.id}"]`).focus();
  await page.keyboard.press("Enter");
  await page.waitForURL((url) => url.pathname === `/archives/${ana.id}`);
  assert.deepEqual(errors, []);
});

// In the page: whether every node of `ids` is drawn wholly inside the
// graph's canvas.
function nodesInsideCanvas(ids) {
  const canvas = document.querySelector(".react-flow")?.getBoundingClientRect();
  return ids.every((id) => {
    const node = document.querySelector(`.react-flow__node[data-id="${id}"]`);
    if (!canvas || !node) return false;
    const box = node.getBoundingClientRect();
    return (
      box.width > 0 &&
      box.left >= canvas.left &&
      box.right <= canvas.right &&
      box.top >= canvas.top &&
      box.bottom <= canvas.bottom
    );
  });
}
const FIT_BOUND = { timeout: 15_000 };

// `count` archives named "Archive NNN" from number `from` on, of the three
// kinds in turn.
async function createArchives(kestrova, from, count) {
  const archives = [];
  for (let i = from; i < from + count; ++i)
    archives.push(
      await kestrova.invoke("create_archive", {
        payload: {
          name: `Archive ${String(i).padStart(3, "0")}`,
          type: ["person", "company", "case"][i % 3],
        },
      }),
    );
  return archives;
}

test("the graph of 300 archives shows the one relation after fit view, the others on demand", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  await readyLibrary(kestrova, home);
  const archives = await createArchives(kestrova, 0, 300);
  const [from, to] = [archives[117], archives[242]];
  await kestrova.invoke("create_relation", {
    payload: {
      fromArchiveId: from.id,
      toArchiveId: to.id,
      relationType: "business",
      label: "Supplier",
    },
  });

  const { page, errors } = await session.open();
  await page.locator("aside").waitFor();
  await visit(page, "/graph");
  await page.locator('[data-testid="graph-page"]').waitFor();
  const edge = page.locator(".react-flow__edge").getByText("Supplier");
  await edge.waitFor();
  await page.getByRole("button", { name: "Fit View" }).click();
  await page.waitForFunction(nodesInsideCanvas, [from.id, to.id], FIT_BOUND);
  await page.getByText("Archive 117").waitFor();
  await screenshotBothSchemes(page, "graph-300-archives");

  // Zoomed out, no name is drawn too small to read: a node draws its name
  // larger while the node is wide enough for it, then shows its colour alone,
  // and the node under the pointer, or holding the keyboard's focus, names
  // itself at full size.
  const zoomOut = page.getByRole("button", { name: "Zoom Out" });
  const nameShown = (name) =>
    page.locator(".react-flow__node-toolbar").getByText(name);
  // In the page: the drawing's zoom.
  const drawnZoom = () =>
    new DOMMatrix(
      getComputedStyle(document.querySelector(".react-flow__viewport"))
        .transform,
    ).a;
  const zoom = () => page.evaluate(drawnZoom);
  for (let zoomedOut = 0; zoomedOut < 6; ++zoomedOut) {
    const name = page.locator(".react-flow__node").getByText("Archive 117");
    const before = await zoom();
    if (before < 0.4) {
      await name.waitFor({ state: "hidden" });
      break;
    }
    await name.waitFor();
    const lineHeight = await name.evaluate(
      (el) => el.getBoundingClientRect().height,
    );
    assert.ok(lineHeight >= 12, `the name is drawn ${lineHeight} px high`);
    await zoomOut.click();
    await page.waitForFunction(`(${drawnZoom})() < ${before}`);
  }
  await page.getByText("Archive 117").waitFor({ state: "hidden" });
  await page.locator(`.react-flow__node[data-id="${to.id}"]`).hover();
  await nameShown("Archive 242").waitFor();
  const height = await nameShown("Archive 242").evaluate(
    (el) => el.getBoundingClientRect().height,
  );
  assert.ok(height >= 16, `the name is ${height} px high`);
  await screenshotBothSchemes(page, "graph-300-archives-zoomed-out");
  await page.mouse.move(0, 0);
  await nameShown("Archive 242").waitFor({ state: "detached" });
  await page.locator(`.react-flow__node[data-id="${from.id}"]`).focus();
  await nameShown("Archive 117").waitFor();

  // The archives without relations come into the drawing on demand, below;
  // fit view still shows the related pair.
  await page
    .getByRole("button", { name: "Show 298 archives without relations" })
    .click();
  await page
    .getByRole("button", { name: "Hide archives without relations" })
    .waitFor();
  await page.getByRole("button", { name: "Fit View" }).click();
  await page.waitForFunction(nodesInsideCanvas, [from.id, to.id], FIT_BOUND);
  await screenshotBothSchemes(page, "graph-300-archives-all");

  // At 200% zoom the map would cover much of the drawing: it goes, and
  // comes back in a wide window.
  const map = page.locator(".react-flow__minimap");
  await map.waitFor();
  await page.setViewportSize({ width: 640, height: 400 });
  await map.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Fit View" }).click();
  await page.waitForFunction(nodesInsideCanvas, [from.id, to.id], FIT_BOUND);
  await screenshotBothSchemes(page, "graph-300-archives-640");
  await page.setViewportSize({ width: 1280, height: 800 });
  await map.waitFor();
  assert.deepEqual(errors, []);
});

test("a library of 20 archives keeps the ring whole in view; at 30 the related pair shows, the others on demand", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  await readyLibrary(kestrova, home);
  const archives = await createArchives(kestrova, 0, 20);
  const relation = await kestrova.invoke("create_relation", {
    payload: {
      fromArchiveId: archives[3].id,
      toArchiveId: archives[17].id,
      relationType: "business",
      label: "Supplier",
    },
  });
  const ids = () => archives.map((a) => a.id);

  const { page, errors } = await session.open();
  await page.locator("aside").waitFor();
  await visit(page, "/graph");
  await page.locator(".react-flow__edge").getByText("Supplier").waitFor();
  await page.getByRole("button", { name: "Fit View" }).click();
  await page.waitForFunction(nodesInsideCanvas, ids(), FIT_BOUND);
  await screenshotBothSchemes(page, "graph-20-archives");

  archives.push(...(await createArchives(kestrova, 20, 10)));
  await page.reload();
  await page.locator(".react-flow__edge").getByText("Supplier").waitFor();
  assert.equal(await page.locator(".react-flow__node").count(), 2);
  await screenshotBothSchemes(page, "graph-30-archives");
  await page
    .getByRole("button", { name: "Show 28 archives without relations" })
    .click();
  await page.waitForFunction(
    (count) => document.querySelectorAll(".react-flow__node").length === count,
    ids().length,
  );

  // Without any relation left, the page says so.
  await kestrova.invoke("delete_relation", { id: relation.id });
  await page.reload();
  await page.getByText("No relations yet").waitFor();
  await screenshotBothSchemes(page, "graph-30-archives-no-relations");
  assert.deepEqual(errors, []);
});
