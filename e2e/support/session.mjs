// One test's world: a private home, the program serving it and, on demand, a
// browser page on its address. Everything goes when the test ends.
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdir, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { openPage } from "./browser.mjs";
import { buildDir, makeHome, removeHome, startKestrova } from "./kestrova.mjs";

// `prepare(home)` runs before the program first starts.
export async function newSession(t, browser, { prepare } = {}) {
  const home = await makeHome();
  await prepare?.(home);
  const session = { home, kestrova: await startKestrova(home) };
  t.after(async () => {
    await session.kestrova.stop();
    await removeHome(home);
  });

  // Stops the program and starts it again on the same home.
  session.restart = async () => {
    await session.kestrova.stop();
    session.kestrova = await startKestrova(home);
    return session.kestrova;
  };

  session.open = async (options) => {
    const opened = await openPage(browser, session.kestrova.address, options);
    t.after(() => opened.context.close());
    return opened;
  };
  return session;
}

// A session whose model server follows `script` and the routes written
// later to the file answered as `routes`.
export async function sessionWithModelRoutes(t, browser, script = {}) {
  let routes;
  const session = await newSession(t, browser, {
    prepare: async (home) => {
      routes = join(home, "model-routes.json");
      await writeFile(
        join(home, "res", "ollama.script.json"),
        JSON.stringify({ ...script, routes_file: routes }),
      );
    },
  });
  return { session, routes };
}

// A session whose programs process the files added: the sidecar extracts
// their text and the model server follows `script`.
export function sessionProcessingFiles(t, browser, script) {
  assert.ok(
    existsSync(join(buildDir(), "kestrova-sidecar")),
    "build the kestrova-sidecar target to extract text",
  );
  return newSession(t, browser, {
    prepare: (home) =>
      writeFile(
        join(home, "res", "ollama.script.json"),
        JSON.stringify(script),
      ),
  });
}

// Where the tests leave their screenshots for a person to look at.
export async function screenshotPath(name) {
  const dir = join(buildDir(), "e2e-screenshots");
  await mkdir(dir, { recursive: true });
  return join(dir, `${name}.png`);
}

// Resolves once the page's finite animations and transitions (a theme
// change's colours among them) have ended, so that a screenshot shows the end
// state. A changed colour scheme reaches the page's listener, and its
// transitions start, only in the frames that follow: they are waited for first.
export function animationsSettled(page) {
  return page.evaluate(async () => {
    for (let i = 0; i < 2; i += 1)
      await new Promise((resolve) => requestAnimationFrame(resolve));
    await Promise.all(
      document
        .getAnimations()
        .filter((a) => a.effect?.getTiming().iterations !== Infinity)
        .map((a) => a.finished.catch(() => undefined)),
    );
  });
}

// Saves `name`-light and `name`-dark screenshots of the page as it stands,
// and leaves it in the light scheme.
export async function screenshotBothSchemes(page, name) {
  for (const colorScheme of ["light", "dark"]) {
    await page.emulateMedia({ colorScheme });
    await animationsSettled(page);
    await page.screenshot({
      path: await screenshotPath(`${name}-${colorScheme}`),
    });
  }
  await page.emulateMedia({ colorScheme: "light" });
  await animationsSettled(page);
}
