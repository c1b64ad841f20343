import assert from "node:assert/strict";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { fieldsWith, readyLibrary } from "./support/library.mjs";
import { textPdf } from "./support/pdf.mjs";
import {
  newSession,
  screenshotBothSchemes,
  screenshotPath,
} from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

test("inbox files sharing a filed document's e-mail are filed together; another through the picker", async (t) => {
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  const storage = await readyLibrary(kestrova, home);
  const acme = await kestrova.invoke("create_archive", {
    payload: { name: "Northwind Logistics", type: "company" },
  });
  const breval = await kestrova.invoke("create_archive", {
    payload: { name: "Bréval SARL", type: "company" },
  });
  const scans = join(home, "scans");
  await mkdir(scans, { recursive: true });
  const save = async (name, lines) => {
    await writeFile(join(scans, name), textPdf(lines), "latin1");
    return join(scans, name);
  };

  const filed = await kestrova.invoke("ingest_file", {
    payload: {
      archiveId: acme.id,
      sourcePath: await save("contract.pdf", ["Contract"]),
    },
    storageRoot: storage,
  });
  await kestrova.invoke("update_document_ocr", {
    id: filed.id,
    status: "done",
    text: "Contract",
    fields: fieldsWith({ emails: ["billing@northwind.example"] }),
  });
  const inbox = [];
  for (const [name, fields] of [
    [
      "invoice-1.pdf",
      { emails: ["Billing@Northwind.example"], names: ["--", "J."] },
    ],
    ["invoice-2.pdf", { emails: ["billing@northwind.example"] }],
    ["letter.pdf", { names: ["Someone Else"] }],
  ]) {
    const doc = await kestrova.invoke("ingest_inbox_file", {
      sourcePath: await save(name, [name]),
      storageRoot: storage,
    });
    await kestrova.invoke("update_document_ocr", {
      id: doc.id,
      status: "done",
      text: name,
      fields: fieldsWith(fields),
    });
    inbox.push(doc);
  }

  const { page, errors } = await session.open();
  await page.getByRole("link", { name: "Archives" }).first().waitFor();
  await page.goto(new URL("/inbox", page.url()).href);
  const rows = page.getByTestId("inbox-row");
  await page.locator('[data-suggestions-ready="true"]').waitFor();
  await rows.filter({ hasText: "High confidence" }).nth(1).waitFor();
  await rows
    .filter({ hasText: "No filing suggestion — choose an archive manually." })
    .waitFor();
  await screenshotBothSchemes(page, "inbox-suggestions");

  await page.getByRole("button", { name: "File all suggested (2)" }).click();
  await rows
    .filter({ hasText: "invoice-" })
    .first()
    .waitFor({ state: "detached" });
  const northwind = await kestrova.invoke("list_documents", {
    archiveId: acme.id,
  });
  assert.deepEqual(northwind.map((d) => d.filename).sort(), [
    "contract.pdf",
    "invoice-1.pdf",
    "invoice-2.pdf",
  ]);

  await rows
    .filter({ hasText: "letter.pdf" })
    .getByRole("button", { name: "Choose archive for letter.pdf…" })
    .click();
  const picker = page.getByRole("dialog");
  await picker.getByRole("heading", { name: "File 1 file into…" }).waitFor();
  await page.screenshot({ path: await screenshotPath("inbox-picker") });
  await page.keyboard.type("brév");
  await page.keyboard.press("Enter");
  await page.getByText("Inbox is clear").waitFor();
  const inBreval = await kestrova.invoke("list_documents", {
    archiveId: breval.id,
  });
  assert.deepEqual(
    inBreval.map((d) => d.filename),
    ["letter.pdf"],
  );
  assert.deepEqual(await kestrova.invoke("list_inbox_documents", {}), []);
  await page.screenshot({ path: await screenshotPath("inbox-clear") });
  assert.deepEqual(errors, []);
});

test("filing into an archive trashed while the picker is open tells why it was refused, in each language", async (t) => {
  const cases = [
    {
      language: "en",
      choose: (name) => `Choose archive for ${name}…`,
      refused: "This archive is in the trash: restore it first.",
    },
    {
      language: "fr",
      choose: (name) => `Choisir une archive pour ${name}…`,
      refused: "Cette archive est dans la corbeille : restaurez-la d’abord.",
    },
    {
      language: "zh-CN",
      choose: (name) => `为 ${name} 选择档案…`,
      refused: "此档案在回收站中：请先将其恢复。",
    },
  ];
  const session = await newSession(t, browser);
  const { kestrova, home } = session;
  const storage = await readyLibrary(kestrova, home);
  const scans = join(home, "scans");
  await mkdir(scans, { recursive: true });
  for (const c of cases) {
    await kestrova.invoke("update_setting", {
      key: "language",
      value: c.language,
    });
    const archive = await kestrova.invoke("create_archive", {
      payload: { name: `Gone ${c.language}`, type: "person" },
    });
    const name = `lease-${c.language}.pdf`;
    await writeFile(join(scans, name), textPdf([name]), "latin1");
    const doc = await kestrova.invoke("ingest_inbox_file", {
      sourcePath: join(scans, name),
      storageRoot: storage,
    });
    await kestrova.invoke("update_document_ocr", {
      id: doc.id,
      status: "done",
      text: name,
      fields: fieldsWith(),
    });

    const { page, errors } = await session.open();
    await page.goto(new URL("/inbox", page.url()).href);
    await page.locator('[data-list-ready="true"]').waitFor();
    await page
      .getByTestId("inbox-row")
      .filter({ hasText: name })
      .getByRole("button", { name: c.choose(name) })
      .click();
    await page.getByRole("dialog").getByText(`Gone ${c.language}`).waitFor();
    await kestrova.invoke("trash_archive", { id: archive.id });
    await page.keyboard.type(`Gone ${c.language}`);
    await page.keyboard.press("Enter");

    const toast = page.getByRole("alert").filter({ hasText: name });
    await toast.getByText(c.refused).waitFor();
    if (c.language !== "en")
      await screenshotBothSchemes(page, `inbox-refused-${c.language}`);
    assert.deepEqual(
      (await kestrova.invoke("list_inbox_documents", {})).map((d) => d.id),
      [doc.id],
    );
    await kestrova.invoke("trash_document", { id: doc.id });
    assert.deepEqual(errors, [], c.language);
    await page.context().close();
  }
});
