#!/usr/bin/env node
// The browser group of the benchmark table: starts `kestrova --serve` on a
// prepared library, opens it in headless chromium and runs every
// `*.figures.mjs` module beside this file. Each module's default export is
// `async function (ctx)` answering timings [{ name, samplesMs, targetMs }],
// or single amounts of another unit [{ name, largest, unit, target }] (or
// { value } better "higher", with an optional { referenceName, reference,
// ratioTarget }); a row with `ownLibrary` was measured on a library the
// module made itself. ctx holds
// { page, address, home, invoke, samples, quick }, the page already showing
// the app. A module that fails gives the row { name, error } and the others
// still run. Prints the rows as one JSON list on standard output, and each
// figure against its target on standard error as it comes. `--only` runs the
// modules whose file name begins with it, for a profile of one page.
//   node bench/browser/run.mjs --build <build folder> --library <data folder> [--quick] [--only <name>]
import { copyFile, mkdir, mkdtemp, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { parseArgs } from "node:util";
import { launchBrowser, openPage } from "../../e2e/support/browser.mjs";
import { startKestrova } from "../../e2e/support/kestrova.mjs";

// The sample below which `fraction` of the samples lie, as the benchmark
// table reads it.
function percentile(samples, fraction) {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.floor(fraction * (sorted.length - 1))];
}

function againstTarget(row) {
  const { name, samplesMs, targetMs, unit, target } = row;
  if (unit) {
    const value = row.value ?? row.largest;
    const higher = row.better === "higher";
    const against =
      target === undefined
        ? ""
        : ` ${(higher ? value >= target : value <= target) ? "within" : "OVER"} the target of ${target} ${unit}`;
    const reference =
      row.referenceName === undefined
        ? ""
        : ` (${row.referenceName}: ${row.reference.toFixed(2)} ${unit})`;
    return `${name}: ${value.toFixed(2)} ${unit}${against}${reference}`;
  }
  const figure = (label, ms) =>
    `${label} ${ms.toFixed(1)} ms ${ms <= targetMs ? "within" : "OVER"}`;
  return `${name}: ${figure("median", percentile(samplesMs, 0.5))}, ${figure(
    "p95",
    percentile(samplesMs, 0.95),
  )} the target of ${targetMs} ms`;
}

const here = dirname(fileURLToPath(import.meta.url));
const { values } = parseArgs({
  options: {
    build: { type: "string" },
    library: { type: "string" },
    quick: { type: "boolean", default: false },
    only: { type: "string", default: "" },
  },
});
if (!values.build || !values.library) {
  console.error(
    "usage: run.mjs --build <build folder> --library <data folder> [--quick] [--only <name>]",
  );
  process.exit(2);
}

// The program finds its library under XDG_DATA_HOME; a copy of the prepared
// one goes there, so the cached one stays as made. No model server or
// sidecar runs.
const home = await mkdtemp(join(tmpdir(), "kestrova-bench-browser-"));
const dataDir = join(home, "data", "com.kestrova.app");
await mkdir(dataDir, { recursive: true });
await mkdir(join(home, "res"), { recursive: true });
await copyFile(
  join(values.library, "kestrova.db"),
  join(dataDir, "kestrova.db"),
);

process.env.KESTROVA_E2E_BUILD_DIR = values.build;
const serve = await startKestrova(home);
const browser = await launchBrowser();
const rows = [];
try {
  await serve.invoke("update_setting", {
    key: "onboarding_complete",
    value: "true",
  });
  const modules = (await readdir(here))
    .filter((n) => n.endsWith(".figures.mjs") && n.startsWith(values.only))
    .sort();
  for (const name of modules) {
    console.error(`[bench] browser: ${name}`);
    const { default: figures } = await import(
      pathToFileURL(join(here, name)).href
    );
    const { page, context } = await openPage(browser, serve.address);
    try {
      await page.locator("aside").waitFor();
      const measured = await figures({
        page,
        address: serve.address,
        home,
        invoke: serve.invoke,
        samples: values.quick ? 3 : 20,
        quick: values.quick,
      });
      for (const row of measured)
        console.error(`[bench] ${againstTarget(row)}`);
      rows.push(...measured);
    } catch (error) {
      console.error(error);
      rows.push({
        name: name.replace(".figures.mjs", ""),
        error: String(error),
      });
    } finally {
      await context.close();
    }
  }
} finally {
  await browser.close();
  await serve.stop();
  await rm(home, { recursive: true, force: true });
}
process.stdout.write(`${JSON.stringify(rows)}\n`);
