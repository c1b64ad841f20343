// In-page timings for the browser figures: from a click or a key press to the
// next frame painted after the page marks its data as shown.

// Milliseconds from clicking the element `click` finds to the frame after
// `ready` matches. The page's own clock measures both ends.
export async function clickToReady(page, click, ready) {
  const [ms] = await clickToStages(page, click, [ready]);
  return ms;
}

// Milliseconds from clicking the element `click` finds to the frame after
// each of `stages` (selectors, in the order they come to match) first matches.
export function clickToStages(page, click, stages) {
  return page.evaluate(
    ({ click, stages }) =>
      new Promise((resolve, reject) => {
        const target = document.querySelector(click);
        if (!target) return reject(new Error(`nothing matches ${click}`));
        const times = [];
        const start = performance.now();
        target.click();
        const poll = () => {
          const next = stages[times.length];
          if (performance.now() - start > 30_000)
            return reject(new Error(`${next} did not appear within 30 s`));
          if (!document.querySelector(next)) return requestAnimationFrame(poll);
          requestAnimationFrame(() => {
            times.push(performance.now() - start);
            if (times.length === stages.length) resolve(times);
            else poll();
          });
        };
        requestAnimationFrame(poll);
      }),
    { click, stages },
  );
}

// Milliseconds from the key press that `press` makes (through the browser's
// own input) to the frame after the element `selector` has `attribute` equal
// to `value`.
export function keyToPaint(page, press, shown) {
  return inputToPaint(page, "keydown", press, shown);
}

// Milliseconds from the first `eventType` input that `act` makes (through
// the browser's own input) to the frame after an element matches `selector`
// (and has `attribute` equal to `value`, when given). The input's own time
// stamp starts the count, so time spent waiting for a busy page counts too.
export async function inputToPaint(
  page,
  eventType,
  act,
  { selector, attribute, value },
) {
  await page.evaluate(
    ({ eventType, selector, attribute, value }) => {
      window.__benchInputTiming = new Promise((resolve, reject) => {
        window.addEventListener(
          eventType,
          (event) => {
            const start = event.timeStamp;
            const shown = () => {
              const el = document.querySelector(selector);
              return attribute === undefined
                ? el !== null
                : el?.getAttribute(attribute) === value;
            };
            const poll = () => {
              if (performance.now() - start > 30_000)
                return reject(new Error("the page did not re-render"));
              if (!shown()) return requestAnimationFrame(poll);
              requestAnimationFrame(() => resolve(performance.now() - start));
            };
            requestAnimationFrame(poll);
          },
          { once: true, capture: true },
        );
      });
    },
    { eventType, selector, attribute, value },
  );
  await act();
  return page.evaluate(() => window.__benchInputTiming);
}

const QUIET_MS = 300;
const SETTLE_LIMIT_MS = 20_000;

// Resolves once no command has been in flight for QUIET_MS (at most
// SETTLE_LIMIT_MS), so the work of one step is not counted in the next.
// Only commands seen starting are counted: one sent before the watch began
// and answered during it would otherwise leave the count below zero, and the
// wait would run to its limit.
export async function commandsQuiet(page) {
  const inFlight = new Set();
  let quietSince = Date.now();
  const isCommand = (request) =>
    new URL(request.url()).pathname.startsWith("/ipc/");
  const started = (request) => {
    if (isCommand(request)) inFlight.add(request);
  };
  const ended = (request) => {
    if (inFlight.delete(request) && inFlight.size === 0)
      quietSince = Date.now();
  };
  page.on("request", started);
  page.on("requestfinished", ended);
  page.on("requestfailed", ended);
  const deadline = Date.now() + SETTLE_LIMIT_MS;
  try {
    while (Date.now() < deadline) {
      if (inFlight.size === 0 && Date.now() - quietSince >= QUIET_MS) return;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  } finally {
    page.off("request", started);
    page.off("requestfinished", ended);
    page.off("requestfailed", ended);
  }
}

// Reloads the page at a route of the frame alone, so the next page opened
// starts with an empty query cache, and waits for the frame to be drawn and
// its own commands answered.
export async function freshFrame(page, origin) {
  const quiet = commandsQuiet(page);
  await page.goto(`${origin}/bench-start`);
  await page.locator('aside a[href="/archives"]').waitFor();
  await quiet;
}
