// Browser figures of the search page and the chat on the bench library. The
// search is by keyword only (no model server answers then): from the end of
// the 300 ms wait to the frame that shows the hits, and the keyword search's
// own time as the page records it. The chat streams a 4,000-token answer from
// the fake model server; the figure is the longest main-thread task while it
// streamed, as the browser's long-task timing reports them.
import { spawn } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as pause } from "node:timers/promises";
import { freePort } from "../../e2e/support/ports.mjs";
import { budgetFigure, pageSamples } from "./budgets.mjs";

const SENT_MARK = "kestrova:search-sent";
const SEARCH_BOX = '[data-testid="search-page"] input[type="search"]';
const ANSWER_TOKENS = 4000;
const CHAT_RUNS = 4;

// Words of the library's own text that the keyword search finds, to search
// for. A run of Chinese characters splits into more word pairs than a search
// may hold and is refused, so each word is tried before it is used.
async function searchWords(invoke, count) {
  const docs = await invoke("list_all_documents", { limit: 20 });
  const words = new Set();
  for (const doc of docs)
    for (const word of (doc.ocrText ?? "").split(/[^\p{L}]+/u))
      if (word.length >= 5) words.add(word.toLowerCase());
  const found = [];
  for (const word of words) {
    if (found.length === count) break;
    const hits = await invoke("keyword_search", {
      query: word,
      limit: 1,
    }).catch(() => []);
    if (hits.length > 0) found.push(word);
  }
  // The same word twice in a row would start no new search.
  if (found.length < 2)
    throw new Error("the keyword search finds too few words of the library");
  return Array.from({ length: count }, (_, i) => found[i % found.length]);
}

// Milliseconds from the end of the wait to the frame after the hits of
// `query` are in the page.
async function searchToPaint(page, query) {
  await page.evaluate((mark) => performance.clearMarks(mark), SENT_MARK);
  await page.locator(SEARCH_BOX).fill(query);
  return page.evaluate(
    ({ query, mark }) =>
      new Promise((resolve, reject) => {
        const limit = performance.now() + 30_000;
        const poll = () => {
          if (performance.now() > limit)
            return reject(new Error(`no hits for ${query} within 30 s`));
          const shown = document.querySelector(
            `[data-testid="search-results"][data-query="${CSS.escape(query)}"] [data-testid="search-hit"]`,
          );
          const [sent] = performance.getEntriesByName(mark);
          if (!shown || !sent) return requestAnimationFrame(poll);
          requestAnimationFrame(() =>
            resolve(performance.now() - sent.startTime),
          );
        };
        requestAnimationFrame(poll);
      }),
    { query, mark: SENT_MARK },
  );
}

async function searchFigures(page, invoke, samples) {
  await page.locator('aside a[href="/search"]').click();
  await page.locator(SEARCH_BOX).waitFor();
  const words = await searchWords(invoke, samples);
  const paint = [];
  for (const word of words) paint.push(await searchToPaint(page, word));
  const keyword = await pageSamples(page, "exactSearch");
  return [
    {
      name: "search keyword hits painted after the wait",
      samplesMs: paint,
      targetMs: 60,
    },
    budgetFigure("exactSearch", keyword, "keyword_search, the page's sample"),
  ];
}

// The fake model server with a chat model whose every answer is `reply`.
async function startModelServer(buildDir, reply) {
  const dir = await mkdtemp(join(tmpdir(), "kestrova-bench-model-"));
  const script = join(dir, "script.json");
  await writeFile(script, JSON.stringify({ models: ["qwen3:8b"], reply }));
  const port = await freePort();
  const child = spawn(join(buildDir, "tests", "fake_model_server"), ["serve"], {
    env: {
      ...process.env,
      OLLAMA_HOST: `127.0.0.1:${port}`,
      FAKE_OLLAMA_SCRIPT: script,
    },
    stdio: "ignore",
  });
  const url = `http://127.0.0.1:${port}`;
  for (let tries = 0; ; ++tries) {
    try {
      if ((await fetch(url)).ok) break;
    } catch {
      if (tries > 100) throw new Error("the fake model server did not start");
      await pause(50);
    }
  }
  return {
    url,
    async stop() {
      child.kill("SIGTERM");
      await rm(dir, { recursive: true, force: true });
    },
  };
}

// The longest main-thread task over 50 ms from sending the question until
// its answer is shown whole; 0 when there was none.
function longestTask(page, question) {
  return page.evaluate(
    (question) =>
      new Promise((resolve, reject) => {
        const box = document.querySelector("textarea");
        const answers = () =>
          document.querySelectorAll('[data-role="assistant"]').length;
        const before = answers();
        let longest = 0;
        const observer = new PerformanceObserver((list) => {
          for (const task of list.getEntries())
            longest = Math.max(longest, task.duration);
        });
        observer.observe({ type: "longtask" });
        const limit = performance.now() + 120_000;
        const frame = (now) => {
          if (now > limit) return reject(new Error("the answer did not end"));
          const streaming = document.querySelector(
            '[data-testid="streaming-answer"]',
          );
          if (answers() > before && !streaming)
            // Tasks are reported after they end: one more frame for the last.
            return requestAnimationFrame(() => {
              observer.takeRecords().forEach((task) => {
                longest = Math.max(longest, task.duration);
              });
              observer.disconnect();
              resolve(longest);
            });
          requestAnimationFrame(frame);
        };
        const setValue = Object.getOwnPropertyDescriptor(
          HTMLTextAreaElement.prototype,
          "value",
        ).set;
        setValue.call(box, question);
        box.dispatchEvent(new Event("input", { bubbles: true }));
        requestAnimationFrame(() => {
          box.dispatchEvent(
            new KeyboardEvent("keydown", { key: "Enter", bubbles: true }),
          );
          requestAnimationFrame(frame);
        });
      }),
    question,
  );
}

async function chatFigures(page, invoke, buildDir) {
  const words = Array.from(
    { length: ANSWER_TOKENS - 1 },
    (_, i) => `word${i % 97}`,
  );
  const server = await startModelServer(
    buildDir,
    `${words.join(" ")}\nCITED: []`,
  );
  const { ollamaUrl } = await invoke("get_runtime_config");
  try {
    await invoke("set_ollama_base_url", { url: server.url });
    await page.locator('aside a[href="/ai"]').click();
    await page.locator("textarea").waitFor();
    const stalls = [];
    for (let i = 0; i < CHAT_RUNS; ++i) {
      stalls.push(
        await longestTask(page, `What does the lease say about rent ${i}?`),
      );
      await page.waitForFunction(
        () => !document.querySelector("textarea")?.disabled,
      );
    }
    return [
      {
        name: "chat 4,000-token answer: longest main-thread task over 50 ms (0: none)",
        samplesMs: stalls,
        targetMs: 50,
      },
    ];
  } finally {
    await invoke("set_ollama_base_url", { url: ollamaUrl });
    await server.stop();
  }
}

export default async function searchChatFigures({ page, invoke, samples }) {
  const buildDir = process.env.KESTROVA_E2E_BUILD_DIR;
  return [
    ...(await searchFigures(page, invoke, samples)),
    ...(await chatFigures(page, invoke, buildDir)),
  ];
}
