import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser } from "./support/browser.mjs";
import { buildDir } from "./support/kestrova.mjs";
import { readyLibrary } from "./support/library.mjs";
import { textPdf } from "./support/pdf.mjs";
import { finishedJob, uploadToInbox } from "./support/processed.mjs";
import { newSession, screenshotPath } from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

// What the fake model server answers every chat: one JSON that serves as the
// classification and as the summary.
const MODEL_ANSWER = {
  document_type: "invoice",
  tags: ["Plumbing Repair", "invoice", "2024"],
  summary: "  Invoice from Brightwater Plumbing for a boiler repair.  ",
};

test("a PDF added to the inbox is extracted, classified by the model and its job succeeds", async (t) => {
  const sidecar = join(buildDir(), "kestrova-sidecar");
  assert.ok(
    existsSync(sidecar),
    `${sidecar} is missing; build the kestrova-sidecar target to extract text`,
  );

  let modelRequests;
  const session = await newSession(t, browser, {
    prepare: async (home) => {
      modelRequests = join(home, "model-requests.jsonl");
      await writeFile(
        join(home, "res", "ollama.script.json"),
        JSON.stringify({
          reply: JSON.stringify(MODEL_ANSWER),
          record: modelRequests,
        }),
      );
    },
  });
  const { kestrova, home } = session;
  const storage = await readyLibrary(kestrova, home, {
    active_model: "qwen3:8b",
  });

  const scans = join(home, "scans");
  await mkdir(scans, { recursive: true });
  const pdf = join(scans, "Invoice BW-2024-117.pdf");
  await writeFile(
    pdf,
    textPdf([
      "Invoice BW-2024-117",
      "Brightwater Plumbing Ltd",
      "Boiler repair (labour and parts)",
      "Total due: 412.50 EUR",
    ]),
    "latin1",
  );

  const { page, errors } = await session.open();
  await page.getByRole("link", { name: "Archives", exact: true }).waitFor();

  await uploadToInbox(page, pdf);
  await page.waitForURL((url) => url.pathname === "/inbox");

  const inbox = await kestrova.invoke("list_inbox_documents", {});
  const saved = inbox.find((d) => d.filename === "Invoice BW-2024-117.pdf");
  assert.ok(saved, `the file is in the inbox: ${JSON.stringify(inbox)}`);

  const job = await finishedJob(kestrova, saved.id, page);
  assert.equal(job.status, "succeeded", `job: ${JSON.stringify(job)}`);
  // The pill follows the queue, not only its slow poll.
  await page
    .getByRole("button", { name: /\d+ processing/ })
    .waitFor({ state: "detached", timeout: 3000 });
  assert.equal(job.jobType, "ocr");
  assert.equal(job.stage, "complete");
  assert.equal(job.progress, 1);
  assert.equal(job.payload.source, "inbox");

  const doc = await kestrova.invoke("get_document", { id: saved.id });
  assert.equal(doc.ocrStatus, "done");
  assert.match(doc.ocrText, /Brightwater Plumbing Ltd/);
  assert.match(doc.ocrText, /Total due: 412\.50 EUR/);
  assert.equal(doc.documentType, "invoice");
  // Tags are snake_case, without the type, in the model's order.
  assert.deepEqual(doc.autoTags, ["plumbing_repair", "2024"]);
  assert.equal(
    doc.summary,
    "Invoice from Brightwater Plumbing for a boiler repair.",
  );

  // The model was asked about this document's text, not something else.
  const chats = (await readFile(modelRequests, "utf8"))
    .split("\n")
    .filter((line) => line !== "")
    .map((line) => JSON.parse(line))
    .filter((r) => r.method === "POST" && r.path === "/api/chat")
    .map((r) => JSON.parse(r.body));
  assert.ok(
    chats.some((chat) =>
      chat.messages.some((m) =>
        m.content.includes("Boiler repair (labour and parts)"),
      ),
    ),
    `a chat request carries the document's text: ${JSON.stringify(chats)}`,
  );
  assert.deepEqual(
    [...new Set(chats.map((chat) => chat.model))],
    ["qwen3:8b"],
    "the active model answers",
  );

  // Once filed, the extracted text finds the document.
  const archive = await kestrova.invoke("create_archive", {
    payload: { name: "Brightwater repairs", type: "case" },
  });
  await kestrova.invoke("assign_inbox_document", {
    documentId: saved.id,
    archiveId: archive.id,
    storageRoot: storage,
  });
  const hits = await kestrova.invoke("keyword_search", {
    query: "Brightwater",
  });
  assert.ok(
    hits.some((hit) => JSON.stringify(hit).includes(saved.id)),
    `keyword search finds the document: ${JSON.stringify(hits)}`,
  );

  await page.screenshot({ path: await screenshotPath("processing-inbox") });
  assert.deepEqual(errors, []);
});
