// Debian's chromium, headless and kept off the network: only 127.0.0.1
// resolves, and nothing phones home.
import { createRequire } from "node:module";

const require = createRequire(
  new URL("../../web/package.json", import.meta.url),
);
const { chromium } = require("playwright-core");

const CHROMIUM = process.env.KESTROVA_E2E_CHROMIUM ?? "/usr/bin/chromium";

const OFFLINE_FLAGS = [
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--disable-default-apps",
  "--disable-extensions",
  "--no-first-run",
  "--no-default-browser-check",
  "--metrics-recording-only",
  "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
  // Without a GPU, headless chromium otherwise emulates one in software to
  // composite pages, at a fifth more of the processor than drawing them itself.
  "--disable-gpu",
];

export function launchBrowser() {
  const asRoot = typeof process.getuid === "function" && process.getuid() === 0;
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: asRoot ? ["--no-sandbox", ...OFFLINE_FLAGS] : OFFLINE_FLAGS,
  });
}

const PATIENCE_MS = 120_000;

// A fresh page (own cookies and storage) of a usual laptop size, at the
// address `options.path` when given. `options.prepare(page)` runs before the
// page is first loaded.
export async function openPage(browser, address, options = {}) {
  const context = await browser.newContext({
    viewport: { width: 1280, height: 800 },
    colorScheme: options.colorScheme ?? "light",
    locale: "en-US",
    // The page keeps the programs' zone unless the test names another.
    ...(options.timezoneId || process.env.TZ
      ? { timezoneId: options.timezoneId ?? process.env.TZ }
      : {}),
  });
  // Every wait ends on its event; the bound only has to outlast a machine
  // busy with other work, where a page can take far longer than usual.
  context.setDefaultTimeout(PATIENCE_MS);
  context.setDefaultNavigationTimeout(PATIENCE_MS);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await options.prepare?.(page);
  const url = new URL(address);
  if (options.path) url.pathname = options.path;
  await page.goto(url.href);
  return { page, context, errors };
}
