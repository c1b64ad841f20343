import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { setTimeout as pause } from "node:timers/promises";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { buildDir } from "./support/kestrova.mjs";
import { fileDocument, readyLibrary } from "./support/library.mjs";
import { visit } from "./support/navigation.mjs";
import { newSession, screenshotBothSchemes } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

// The model server's requests for embeddings so far.
async function embedRequests(record) {
  if (!existsSync(record)) return [];
  return (await readFile(record, "utf8"))
    .split("\n")
    .filter((line) => line !== "")
    .map((line) => JSON.parse(line))
    .filter((r) => r.method === "POST" && r.path === "/api/embed");
}

async function waitFor(what, check) {
  const deadline = Date.now() + 30_000;
  for (;;) {
    const answer = await check();
    if (answer) return answer;
    if (Date.now() > deadline) assert.fail(`${what} did not happen`);
    await pause(200);
  }
}

test("trashed items are restored (back in the vector index), deleted forever, or emptied", async (t) => {
  assert.ok(
    existsSync(join(buildDir(), "kestrova-sidecar")),
    "build the kestrova-sidecar target: restoring indexes through it",
  );
  let record;
  const session = await newSession(t, browser, {
    prepare: async (home) => {
      record = join(home, "model-requests.jsonl");
      await writeFile(
        join(home, "res", "ollama.script.json"),
        JSON.stringify({ record }),
      );
    },
  });
  const { kestrova, home } = session;
  const storage = await readyLibrary(kestrova, home);
  const ana = await kestrova.invoke("create_archive", {
    payload: { name: "Ana Li", type: "person" },
  });
  const lease = await fileDocument(kestrova, {
    home,
    storage,
    archiveId: ana.id,
    name: "lease.pdf",
    text: "Lease of the flat at 4 Rue Verte, signed by Ana Li.",
  });
  const northwind = await kestrova.invoke("create_archive", {
    payload: { name: "Northwind Traders", type: "company" },
  });
  await fileDocument(kestrova, {
    home,
    storage,
    archiveId: northwind.id,
    name: "invoice.pdf",
  });
  await kestrova.invoke("trash_document", { id: lease.id });
  await kestrova.invoke("trash_archive", { id: northwind.id });

  const { page, errors } = await session.open();
  await page.locator("aside").waitFor();
  await visit(page, "/trash");
  const trash = page.locator('[data-testid="trash-page"][data-loaded="true"]');
  await trash.waitFor();
  // The archive took its document along: three items.
  await page.getByText("3 items ·").waitFor();
  const rows = page.getByTestId("trash-row");
  await rows.filter({ hasText: "lease.pdf" }).getByText("Ana Li").waitFor();
  await screenshotBothSchemes(page, "trash-documents");

  // Restored: listed again in its archive and sent to the index once more.
  const embedsBefore = (await embedRequests(record)).length;
  await rows
    .filter({ hasText: "lease.pdf" })
    .getByRole("button", { name: "Restore" })
    .click();
  await rows.filter({ hasText: "lease.pdf" }).waitFor({ state: "detached" });
  const restored = await kestrova.invoke("list_documents", {
    archiveId: ana.id,
  });
  assert.deepEqual(
    restored.map((d) => d.id),
    [lease.id],
  );
  const embeds = await waitFor(
    "an embedding of the restored text",
    async () => {
      const all = await embedRequests(record);
      return all.length > embedsBefore && all;
    },
  );
  assert.match(embeds.at(-1).body, /4 Rue Verte/);

  // Trashed again, then deleted for good: its file goes too.
  await kestrova.invoke("trash_document", { id: lease.id });
  const file = join(storage, lease.relativePath);
  assert.ok(existsSync(file), `${file} is kept while in the trash`);
  await page.reload();
  await trash.waitFor();
  await rows
    .filter({ hasText: "lease.pdf" })
    .getByRole("button", { name: "Delete forever" })
    .click();
  const confirm = page.getByRole("dialog", { name: "Delete forever?" });
  await confirm
    .getByText(
      "“lease.pdf” will be permanently deleted. This cannot be undone.",
    )
    .waitFor();
  await screenshotBothSchemes(page, "trash-confirm");
  await confirm.getByRole("button", { name: "Delete forever" }).click();
  await rows.filter({ hasText: "lease.pdf" }).waitFor({ state: "detached" });
  await waitFor("the file's removal", () => !existsSync(file));

  // The archive comes back with its document, chosen by the arrow keys.
  await page.getByRole("tab", { name: "Documents (1)" }).focus();
  await page.keyboard.press("ArrowRight");
  const archiveRow = rows.filter({ hasText: "Northwind Traders" });
  await archiveRow.getByText("Company · 1 file").waitFor();
  await screenshotBothSchemes(page, "trash-archives");
  await archiveRow.getByRole("button", { name: "Restore" }).click();
  await page.getByText("No archives in trash").waitFor();
  await page.getByRole("tab", { name: "Documents (0)" }).waitFor();
  const back = await kestrova.invoke("list_documents", {
    archiveId: northwind.id,
  });
  assert.deepEqual(
    back.map((d) => d.filename),
    ["invoice.pdf"],
  );

  // Emptying: the dialog counts what goes, and Escape first closes it.
  await kestrova.invoke("trash_archive", { id: ana.id });
  await page.reload();
  await trash.waitFor();
  await page.getByRole("button", { name: "Empty trash" }).click();
  const empty = page.getByRole("dialog", { name: "Empty trash?" });
  await empty
    .getByText("1 item will be permanently deleted. This cannot be undone.")
    .waitFor();
  await page.keyboard.press("Escape");
  await empty.waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Empty trash" }).click();
  await empty.getByRole("button", { name: "Delete forever" }).click();
  await page.getByRole("button", { name: "Empty trash" }).waitFor({
    state: "detached",
  });
  assert.deepEqual(await kestrova.invoke("list_trashed_archives"), []);
  assert.deepEqual(errors, []);
});

test("an archive in the trash, opened by its address, says so and offers only to restore it", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  const storage = await readyLibrary(kestrova, home);
  const archive = await kestrova.invoke("create_archive", {
    payload: { name: "Ana Lima", type: "person" },
  });
  await fileDocument(kestrova, {
    home,
    storage,
    archiveId: archive.id,
    name: "lease.pdf",
  });
  await kestrova.invoke("trash_archive", { id: archive.id });

  const { page, errors } = await session.open();
  await page.getByRole("link", { name: "Archives" }).first().waitFor();
  await visit(page, `/archives/${archive.id}`);
  const notice = page.getByTestId("trashed-archive");
  await notice.getByText("This archive is in the trash").waitFor();
  await page.getByRole("heading", { name: "Ana Lima" }).waitFor();
  for (const refused of ["Add files", "Browse files", "Mobile Upload"])
    assert.equal(
      await page.getByRole("button", { name: refused }).count(),
      0,
      refused,
    );
  assert.equal(await page.getByText(/^No documents yet/).count(), 0);
  await screenshotBothSchemes(page, "archive-in-trash");
  // At 200% zoom the way back is still in reach.
  await page.setViewportSize({ width: 640, height: 400 });
  await notice.getByRole("button", { name: "Restore archive" }).focus();
  await screenshotBothSchemes(page, "archive-in-trash-zoomed");
  await page.setViewportSize({ width: 1280, height: 800 });

  // Restored in place, the archive and its file are back.
  await notice.getByRole("button", { name: "Restore archive" }).click();
  await page.getByRole("group", { name: "lease.pdf" }).waitFor();
  await page.getByRole("button", { name: "Add files", exact: true }).waitFor();
  assert.deepEqual(await kestrova.invoke("list_trashed_archives", {}), []);
  assert.deepEqual(errors, []);
});
