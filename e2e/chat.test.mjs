import assert from "node:assert/strict";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { seriousViolations } from "./support/axe.mjs";
import { launchBrowser } from "./support/browser.mjs";
import { readyLibrary } from "./support/library.mjs";
import { textPdf } from "./support/pdf.mjs";
import {
  CLASSIFYING_ANSWER,
  finishedJob,
  LEASE_PAGES,
  processedPdf,
  uploadToInbox,
} from "./support/processed.mjs";
import { recordLiveRegions, waitToHear } from "./support/heard.mjs";
import { cutShortReply, streamedReply } from "./support/model.mjs";
import {
  animationsSettled,
  newSession,
  screenshotBothSchemes,
} from "./support/session.mjs";

let browser;
before(async () => (browser = await launchBrowser()));
after(() => browser?.close());

// A library whose archive "Marie Dupont" holds the processed lease; chat
// replies are scripted through `routes` once the lease is in.
async function chatLibrary(t, script = {}) {
  let routes;
  const session = await newSession(t, browser, {
    prepare: (home) => {
      routes = join(home, "chat-routes.json");
      return writeFile(
        join(home, "res", "ollama.script.json"),
        JSON.stringify({
          reply: CLASSIFYING_ANSWER,
          routes_file: routes,
          ...script,
        }),
      );
    },
  });
  const { kestrova, home } = session;
  await readyLibrary(kestrova, home, { active_model: "qwen3:8b" });
  const archive = await kestrova.invoke("create_archive", {
    payload: { name: "Marie Dupont", type: "person" },
  });
  const { page, errors } = await session.open({ prepare: recordLiveRegions });
  await page.getByRole("link", { name: "Archives" }).first().waitFor();
  const answerWith = (behaviour) =>
    writeFile(routes, JSON.stringify({ "POST /api/chat": behaviour }));
  const plainAnswers = () => writeFile(routes, "{}");
  return {
    session,
    kestrova,
    home,
    page,
    errors,
    archive,
    answerWith,
    plainAnswers,
  };
}

async function openChat(page) {
  await page.getByRole("link", { name: "AI Chat" }).click();
  await page.getByRole("button", { name: "New chat" }).waitFor();
  return page.getByRole("textbox", {
    name: /Ask a question about your documents/,
  });
}

async function ask(page, input, question) {
  await input.fill(question);
  await input.press("Enter");
}

// Each menu says what it chooses and its value, and whether it is open; a
// browser reads it as a menu button.
test("the chat's model and scope menus are named by what they choose and say whether they are open", async (t) => {
  const { page, archive } = await chatLibrary(t);
  await openChat(page);
  const model = page.getByRole("button", { name: /^Model: / });
  const scope = page.getByRole("button", { name: "Scope: All Archives" });
  const shown = (await model.innerText()).trim();
  assert.equal(await model.getAttribute("aria-label"), `Model: ${shown}`);
  for (const trigger of [model, scope]) {
    assert.equal(await trigger.getAttribute("aria-haspopup"), "menu");
    assert.equal(await trigger.getAttribute("aria-expanded"), "false");
    await trigger.focus();
    await page.keyboard.press("Enter");
    await page.getByRole("menu").waitFor();
    assert.equal(await trigger.getAttribute("aria-expanded"), "true");
    await page.keyboard.press("Escape");
    await page.getByRole("menu").waitFor({ state: "detached" });
    assert.equal(await trigger.getAttribute("aria-expanded"), "false");
  }

  await scope.click();
  await page.getByRole("menuitem", { name: archive.name }).click();
  await page.getByRole("button", { name: `Scope: ${archive.name}` }).waitFor();
});

test("a cited answer streams without its CITED line, opens its page, makes a task and is kept", async (t) => {
  const lib = await chatLibrary(t);
  const { page, kestrova, archive } = lib;
  const doc = await processedPdf(
    { page, kestrova, home: lib.home },
    { name: "lease.pdf", pages: LEASE_PAGES, archiveName: archive.name },
  );
  await lib.answerWith({
    body: streamedReply([
      "<think>the rent line</think>",
      "The monthly rent is 1250 EUR, ",
      "payable until 2031-01-15.",
      "\nCITED: [1]",
    ]),
    chunk_bytes: 80,
    chunk_delay_ms: 20,
  });

  const input = await openChat(page);
  await ask(page, input, "What is the monthly rent payable?");
  const answer = page.locator('[data-role="assistant"]').last();
  await answer.getByText("Sources").waitFor();
  const text = await answer.getByTestId("answer-text").textContent();
  assert.equal(text, "The monthly rent is 1250 EUR, payable until 2031-01-15.");
  const chip = answer.getByTestId("source-chip");
  assert.match(await chip.textContent(), /lease\.pdf· p\. 2Marie Dupont/);
  await page
    .getByText(
      "Answers are based on your documents via qwen3:8b running locally.",
    )
    .waitFor();
  await screenshotBothSchemes(page, "chat-cited-answer");

  // "Create task" proposes the date of the answer for this archive.
  await answer.getByRole("button", { name: "Create task" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByText("In Marie Dupont").waitFor();
  assert.equal(await dialog.getByLabel("Due date").inputValue(), "2031-01-15");
  await dialog.getByRole("button", { name: "Confirm" }).click();
  await page.getByText("Task created").waitFor();
  await answer.getByRole("button", { name: "Done" }).waitFor();
  const reminders = await kestrova.invoke("list_reminders", {});
  assert.deepEqual(
    reminders.map((r) => [r.archiveId, r.type, r.dueDate, r.title]),
    [
      [
        archive.id,
        "follow_up",
        "2031-01-15",
        "What is the monthly rent payable?",
      ],
    ],
  );

  // The chip opens the document at the cited page.
  await chip.click();
  await page.waitForURL((url) => url.searchParams.get("doc") === doc.id);
  assert.equal(new URL(page.url()).searchParams.get("page"), "2");
  const viewer = page.getByTestId("document-viewer");
  await viewer.getByText("2 of 2").waitFor();

  // The conversation is kept, with its sources, after the page is loaded anew.
  await page.goto(new URL("/ai", page.url()).href);
  await openChat(page);
  await page
    .getByRole("button", {
      name: "What is the monthly rent payable?",
      exact: true,
    })
    .click();
  await page
    .locator('[data-role="assistant"]')
    .getByTestId("source-chip")
    .waitFor();
  const [conversation] = await kestrova.invoke("list_chat_conversations", {});
  assert.equal(conversation.title, "What is the monthly rent payable?");

  // An ephemeral chat is not.
  await page.getByRole("button", { name: "Ephemeral" }).click();
  await page.getByText("Ephemeral chat — not saved.").waitFor();
  const again = page.getByRole("textbox", { name: /Ask a question/ });
  await ask(page, again, "And the deposit?");
  await page.locator('[data-role="assistant"]').getByText("Sources").waitFor();
  await again.waitFor({ state: "visible" });
  await page.waitForFunction(
    () => !document.querySelector("textarea")?.disabled,
  );
  assert.equal(
    (await kestrova.invoke("list_chat_conversations", {})).length,
    1,
  );
  assert.deepEqual(lib.errors, []);
});

test("a stalled answer is stopped and keeps its text; a file queued meanwhile is processed", async (t) => {
  const lib = await chatLibrary(t);
  const { page, kestrova, archive } = lib;
  await processedPdf(
    { page, kestrova, home: lib.home },
    { name: "lease.pdf", pages: LEASE_PAGES, archiveName: archive.name },
  );
  const body = streamedReply(["The rent ", "is 1250 EUR", " and more."]);
  const firstTwoLines = body.split("\n").slice(0, 2).join("\n").length + 1;
  await lib.answerWith({ body, stall_after_bytes: firstTwoLines });

  const input = await openChat(page);
  await ask(page, input, "What is the rent?");
  const streaming = page.getByTestId("streaming-answer");
  await streaming.getByText("The rent is 1250 EUR").waitFor();

  await page.getByRole("button", { name: "Stop generating" }).click();
  const answer = page.locator('[data-role="assistant"]').last();
  await answer.getByText("No document sources used.").waitFor();
  assert.equal(
    await answer.getByTestId("answer-text").textContent(),
    "The rent is 1250 EUR",
  );
  await streaming.waitFor({ state: "detached" });

  // The request left hanging does not hold up the model for documents.
  await lib.plainAnswers();
  const scans = join(lib.home, "scans");
  await writeFile(
    join(scans, "note.pdf"),
    textPdf(["Landlord note"]),
    "latin1",
  );
  await uploadToInbox(page, join(scans, "note.pdf"));
  const inbox = await kestrova.invoke("list_inbox_documents", {});
  const note = inbox.find((d) => d.filename === "note.pdf");
  const job = await finishedJob(kestrova, note.id);
  assert.equal(job.status, "succeeded", JSON.stringify(job));
  assert.equal(
    (await kestrova.invoke("get_document", { id: note.id })).documentType,
    "contract",
  );
  assert.deepEqual(lib.errors, []);
});

test("an answer the model server cuts short keeps its text, says so aloud, and still does after a reload", async (t) => {
  const lib = await chatLibrary(t);
  const { page } = lib;
  const failure = "model runner has unexpectedly stopped";
  await lib.answerWith({
    body: cutShortReply(["The ", "answer"], failure),
    chunk_bytes: 80,
    chunk_delay_ms: 20,
  });

  const input = await openChat(page);
  await ask(page, input, "What is the answer?");
  const answer = page.locator('[data-role="assistant"]').last();
  const mark = answer.getByTestId("answer-cut-short");
  await mark.waitFor();
  assert.equal(
    await answer.getByTestId("answer-text").textContent(),
    "The answer",
  );
  assert.equal(await mark.textContent(), `Answer cut short: ${failure}`);
  // The mark is read with the answer it cuts short.
  await waitToHear(
    page,
    new RegExp(`The answer.*Answer cut short: ${failure}`),
  );
  await page.waitForFunction(
    () => !document.querySelector("textarea")?.disabled,
  );
  await animationsSettled(page);
  assert.deepEqual(await seriousViolations(page), []);
  await screenshotBothSchemes(page, "chat-cut-short");

  // The conversation keeps the mark; its stored sources still read as none.
  const [conversation] = await lib.kestrova.invoke(
    "list_chat_conversations",
    {},
  );
  await page.reload();
  await openChat(page);
  await page
    .getByRole("button", { name: conversation.title, exact: true })
    .click();
  const kept = page.locator('[data-role="assistant"]').last();
  await kept.getByTestId("answer-cut-short").waitFor();
  assert.equal(
    await kept.getByTestId("answer-cut-short").textContent(),
    `Answer cut short: ${failure}`,
  );
  await kept.getByText("No document sources used.").waitFor();
  assert.deepEqual(lib.errors, []);
});

test("without a model, the recommended one is downloaded and the chat is ready", async (t) => {
  const lib = await chatLibrary(t, { models: [], pull_steps: 3 });
  const { page } = lib;
  await page.getByRole("link", { name: "AI Chat" }).click();
  await page.getByText("No AI model downloaded").waitFor();
  await page
    .getByRole("button", { name: "Download recommended model" })
    .click();
  await page.getByRole("button", { name: "New chat" }).waitFor();
  await page
    .getByText("Semantic search unavailable — using keyword matching only.")
    .waitFor();
  assert.deepEqual(await lib.kestrova.invoke("check_ollama", {}), ["qwen3:8b"]);
  assert.deepEqual(lib.errors, []);
});
