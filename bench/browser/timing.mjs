// In-page timings for the browser figures: from a click or a key press to the
// next frame painted after the page marks its data as shown.

// Milliseconds from clicking the element `click` finds to the frame after
// `ready` matches. The page's own clock measures both ends.
export function clickToReady(page, click, ready) {
  return page.evaluate(
    ({ click, ready }) =>
      new Promise((resolve, reject) => {
        const target = document.querySelector(click);
        if (!target) return reject(new Error(`nothing matches ${click}`));
        const start = performance.now();
        target.click();
        const poll = () => {
          if (performance.now() - start > 30_000)
            return reject(new Error(`${ready} did not appear within 30 s`));
          if (!document.querySelector(ready))
            return requestAnimationFrame(poll);
          requestAnimationFrame(() => resolve(performance.now() - start));
        };
        requestAnimationFrame(poll);
      }),
    { click, ready },
  );
}

// Milliseconds from the key press that `press` makes (through the browser's
// own input) to the frame after the element `selector` has `attribute` equal
// to `value`.
export async function keyToPaint(page, press, { selector, attribute, value }) {
  await page.evaluate(
    ({ selector, attribute, value }) => {
      window.__benchKeyTiming = new Promise((resolve, reject) => {
        window.addEventListener(
          "keydown",
          (event) => {
            const start = event.timeStamp;
            const poll = () => {
              if (performance.now() - start > 30_000)
                return reject(new Error("the page did not re-render"));
              const el = document.querySelector(selector);
              if (el?.getAttribute(attribute) !== value)
                return requestAnimationFrame(poll);
              requestAnimationFrame(() => resolve(performance.now() - start));
            };
            requestAnimationFrame(poll);
          },
          { once: true, capture: true },
        );
      });
    },
    { selector, attribute, value },
  );
  await press();
  return page.evaluate(() => window.__benchKeyTiming);
}

// Reloads the page at a route of the frame alone, so the next page opened
// starts with an empty query cache, and waits for the frame to be drawn.
export async function freshFrame(page, origin) {
  await page.goto(`${origin}/bench-start`);
  await page.locator('aside a[href="/archives"]').waitFor();
}
