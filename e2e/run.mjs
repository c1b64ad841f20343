#!/usr/bin/env node
// Runs the browser tests against a build folder:
//   node e2e/run.mjs [build-dir]      (default: $KESTROVA_BUILD_DIR, else build)
// The folder must hold `kestrova` and `tests/fake_model_server`; the sidecar
// is used when the folder has it. Screenshots go to <build-dir>/e2e-screenshots.
import { spawn } from "node:child_process";
import { existsSync, readdirSync, rmSync } from "node:fs";
import { availableParallelism } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const build = resolve(
  process.argv[2] ??
    process.env.KESTROVA_BUILD_DIR ??
    join(here, "..", "build"),
);

for (const needed of ["kestrova", join("tests", "fake_model_server")]) {
  if (!existsSync(join(build, needed))) {
    console.error(
      `e2e: ${join(build, needed)} is missing; build the kestrova and fake_model_server targets`,
    );
    process.exit(2);
  }
}
if (!existsSync(join(build, "kestrova-sidecar")))
  console.error(
    "e2e: no kestrova-sidecar in the build folder; the page runs without it",
  );

// A run that was killed may have left its turn taken.
rmSync(join(build, "e2e-start.lock"), { recursive: true, force: true });

const files = readdirSync(here)
  .filter((name) => name.endsWith(".test.mjs"))
  .sort()
  .map((name) => join(here, name));

// The programs and the page run where the calendar date is not UTC's at this
// moment, so that a day taken from UTC where the user's own is meant shows:
// twelve hours behind it until 11:00 UTC (the afternoon or evening of the day
// before), fourteen hours ahead after that (the morning of the next day). A
// file that needs a zone of its own sets it.
function zoneAwayFromUtcDate(now) {
  return now.getUTCHours() < 11 ? "Etc/GMT+12" : "Pacific/Kiritimati";
}
const zone = zoneAwayFromUtcDate(new Date());
console.error(`e2e: running in the time zone ${zone}`);

// Each file starts its own programs in a home of its own, and a test spends
// most of its time waiting on the page: one file more than there are cores
// runs at once, and no more, so that every page stays quick to answer.
const concurrency = Math.min(4, availableParallelism() + 1);
const child = spawn(
  process.execPath,
  [
    "--test",
    `--test-concurrency=${concurrency}`,
    "--test-reporter=spec",
    ...files,
  ],
  {
    env: { ...process.env, TZ: zone, KESTROVA_E2E_BUILD_DIR: build },
    stdio: "inherit",
  },
);
child.on("exit", (code, signal) => process.exit(code ?? (signal ? 1 : 0)));
