// Browser figures of a drop of a few thousand mixed files through the page's
// intake, on a library of its own with the sidecar running: files saved per
// second into an empty inbox and into one already holding 1,500 documents,
// documents finished per second, how long a Workbench tab takes to answer a
// click meanwhile, and beside them the same files' text extraction one at a
// time. The files come as the window's drop brings them, a list of paths
// handed to the intake; here through the "Add" menu's file picker, whose
// answer is the list.
import { copyFile, mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { setTimeout as pause } from "node:timers/promises";
import { openPage } from "../../e2e/support/browser.mjs";
import {
  makeHome,
  removeHome,
  startKestrova,
} from "../../e2e/support/kestrova.mjs";
import { readyLibrary } from "../../e2e/support/library.mjs";
import { writeDocx } from "../../e2e/support/office.mjs";
import { textPdf } from "../../e2e/support/pdf.mjs";
import { inputToPaint } from "./timing.mjs";
import { answerPickerWith, isCall } from "../../e2e/support/picker.mjs";

// Files of the first drop (into an empty inbox) and of the second (into an
// inbox of FULL_INBOX documents).
const SHAPE = {
  full: { first: 1500, second: 500 },
  quick: { first: 200, second: 100 },
};
const FULL_INBOX = 1500;
// A drop that saves slower than this is measured over what it saved by then.
const DROP_LIMIT_MS = { full: 90_000, quick: 45_000 };
// How long the processing may go on after the drop for the finished rate.
const FINISH_LIMIT_MS = { full: 45_000, quick: 30_000 };
const CLICK_EVERY_MS = 1500;
const BASELINE_FILES = { full: 300, quick: 60 };
const DUPLICATE_SHARE = 20; // one file in 20 is a copy of an earlier one

// A mixed folder tree: text, one-page PDFs, Word documents and mails, with
// repeated names in five levels of folders and exact copies.
async function makeFiles(root, count, tag) {
  const paths = [];
  for (let i = 0; i < count; i += 1) {
    const folder = join(
      root,
      ...Array.from({ length: 1 + (i % 5) }, (_, d) => `level${d}-${i % 7}`),
    );
    await mkdir(folder, { recursive: true });
    if (i > 0 && i % DUPLICATE_SHARE === 0) {
      const original = paths[i - 7];
      const copy = join(folder, `copy-${i}-${original.split("/").pop()}`);
      await copyFile(original, copy);
      paths.push(copy);
      continue;
    }
    const lines = [
      `${tag} document ${i}`,
      `Invoice ${1000 + i} for client ${i % 40}, due ${(i % 28) + 1} March`,
      `Amount ${(i * 37) % 5000}.00 EUR, reference KS-${i}`,
    ];
    const kind = i % 10;
    // Repeated names: the same name stands in several folders.
    const name = `file-${i % 50}`;
    let path;
    if (kind < 4) {
      path = join(folder, `${name}-${i}.txt`);
      await writeFile(path, `${lines.join("\n")}\n`);
    } else if (kind < 7) {
      path = join(folder, `${name}.pdf`);
      await writeFile(path, textPdf(lines), "latin1");
    } else if (kind < 8) {
      path = join(folder, `${name}.docx`);
      await writeDocx(path, lines);
    } else {
      path = join(folder, `${name}.eml`);
      await writeFile(
        path,
        [
          "From: Client <client@example.com>",
          "To: me@example.com",
          `Subject: ${lines[0]}`,
          "Content-Type: text/plain; charset=utf-8",
          "",
          ...lines,
          "",
        ].join("\r\n"),
      );
    }
    paths.push(path);
  }
  return paths;
}

// Milliseconds from a real click on `link` to the frame after `ready` is
// shown.
async function clickToPaint(page, link, ready) {
  // The tab bar is drawn again when the page changes.
  await page.locator(link).waitFor();
  const box = await page.locator(link).boundingBox();
  return inputToPaint(
    page,
    "pointerdown",
    () => page.mouse.click(box.x + box.width / 2, box.y + box.height / 2),
    { selector: ready },
  );
}

const TABS = [
  [
    'nav[aria-label="Workbench sections"] a[href="/processing"]',
    '[data-testid="processing-page"]',
  ],
  [
    'nav[aria-label="Workbench sections"] a[href="/inbox"]',
    '[data-testid="inbox-page"]',
  ],
];

// Clicks between two Workbench tabs until `running()` says stop; answers
// the latencies.
async function clickWhile(page, running) {
  const samples = [];
  for (let i = 0; running(); i += 1) {
    const [link, ready] = TABS[i % 2];
    samples.push(await clickToPaint(page, link, ready));
    await pause(CLICK_EVERY_MS);
  }
  return samples;
}

// Drops `paths` on a fresh page at /inbox and watches the commands that
// save files and end jobs. Answers the rates and the click latencies.
async function measureDrop(browser, kestrova, paths, limits) {
  const { page, context } = await openPage(browser, kestrova.address, {
    path: "/inbox",
    prepare: (page) => answerPickerWith(page, paths),
  });
  try {
    await page.locator('[data-list-ready="true"]').waitFor();
    let saved = 0;
    let lastSave = 0;
    let finished = 0;
    let lastFinish = 0;
    page.on("requestfinished", async (request) => {
      const at = Date.now();
      if (isCall("ingest_inbox_file")(request)) {
        const response = await request.response();
        if (response?.ok()) {
          saved += 1;
          lastSave = at;
        }
      } else if (isCall("update_processing_job")(request)) {
        const status = request.postDataJSON()?.payload?.status;
        if (status === "succeeded" || status === "failed") {
          finished += 1;
          lastFinish = at;
        }
      }
    });
    const copies = Math.floor((paths.length - 1) / DUPLICATE_SHARE);
    const unique = paths.length - copies;
    const start = Date.now();
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await page
      .getByRole("menu")
      .getByRole("menuitem", { name: "Upload files" })
      .click();
    let measuring = true;
    const clicks = clickWhile(page, () => measuring);
    // Its failure is told when it is awaited, not as an unhandled one.
    clicks.catch(() => undefined);
    while (saved < unique && Date.now() - start < limits.drop) await pause(200);
    const savedByThen = saved;
    const saveSeconds =
      ((saved >= unique ? lastSave : Date.now()) - start) / 1000;
    const savesEnd = Date.now();
    while (finished < savedByThen && Date.now() - savesEnd < limits.finish)
      await pause(200);
    measuring = false;
    const finishSeconds =
      ((finished >= savedByThen ? lastFinish : Date.now()) - start) / 1000;
    return {
      savedPerSecond: savedByThen / saveSeconds,
      finishedPerSecond: finished / finishSeconds,
      clicks: await clicks,
      saved: savedByThen,
      finished,
    };
  } finally {
    await context.close();
  }
}

// Adds small text files through the program until the inbox holds `size`.
async function fillInbox(kestrova, storage, folder, size) {
  await mkdir(folder, { recursive: true });
  let count = await kestrova.invoke("count_inbox_documents");
  for (let i = 0; count < size; i += 1, count += 1) {
    const path = join(folder, `filler-${i}.txt`);
    await writeFile(path, `Filler note ${i}\n`);
    await kestrova.invoke("ingest_inbox_file", {
      sourcePath: path,
      storageRoot: storage,
    });
  }
}

// Files per second for extracting the text of `paths` one at a time through
// the program's parse and OCR commands (text files need none).
async function extractionBaseline(kestrova, paths) {
  const { sidecarPort } = await kestrova.invoke("get_runtime_config");
  const start = Date.now();
  for (const path of paths) {
    const ext = path.split(".").pop();
    if (ext === "pdf")
      await kestrova.invoke("process_file_ocr", {
        filePath: path,
        sidecarPort,
      });
    else if (ext !== "txt")
      await kestrova.invoke("process_file_parse", {
        filePath: path,
        fileType: ext,
        sidecarPort,
      });
  }
  return paths.length / ((Date.now() - start) / 1000);
}

export default async function dropIntake(ctx) {
  const size = ctx.quick ? "quick" : "full";
  const limits = { drop: DROP_LIMIT_MS[size], finish: FINISH_LIMIT_MS[size] };
  const home = await makeHome();
  const kestrova = await startKestrova(home);
  try {
    const storage = await readyLibrary(kestrova, home);
    const browser = ctx.page.context().browser();
    const first = await makeFiles(
      join(home, "Documents-first"),
      SHAPE[size].first,
      "first",
    );
    const second = await makeFiles(
      join(home, "Documents-second"),
      SHAPE[size].second,
      "second",
    );
    const baseline = await extractionBaseline(
      kestrova,
      first.slice(0, BASELINE_FILES[size]),
    );

    const empty = await measureDrop(browser, kestrova, first, limits);
    await fillInbox(kestrova, storage, join(home, "filler"), FULL_INBOX);
    const full = await measureDrop(browser, kestrova, second, limits);
    console.error(
      `[bench] drop: ${empty.saved} saved and ${empty.finished} finished into an empty inbox; ` +
        `${full.saved} saved and ${full.finished} finished into ${FULL_INBOX}`,
    );
    const rate = (name, value, more = {}) => ({
      name,
      value,
      unit: "files/s",
      better: "higher",
      ownLibrary: true,
      ...more,
    });
    return [
      rate("drop: files saved per second, empty inbox", empty.savedPerSecond, {
        target: 5,
      }),
      rate(
        `drop: files saved per second, ${FULL_INBOX} documents in the inbox`,
        full.savedPerSecond,
        {
          referenceName: "empty inbox",
          reference: empty.savedPerSecond,
          ratioTarget: 0.7,
        },
      ),
      rate(
        "drop: documents finished per second, empty inbox",
        empty.finishedPerSecond,
        {
          referenceName: "extraction one file at a time",
          reference: baseline,
        },
      ),
      rate(
        `drop: documents finished per second, ${FULL_INBOX} documents in the inbox`,
        full.finishedPerSecond,
        {
          referenceName: "extraction one file at a time",
          reference: baseline,
        },
      ),
      {
        name: "drop: Workbench tab click during the drop",
        samplesMs: [...empty.clicks, ...full.clicks],
        targetMs: 1000,
        ownLibrary: true,
      },
    ];
  } finally {
    await kestrova.stop();
    await removeHome(home);
  }
}
