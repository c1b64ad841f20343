// What a screen reader user meets after an action: the control that holds
// the focus, read as a role and a name, and what the live regions said.
import { loadAxe } from "./axe.mjs";

// Long enough for a file's processing on a busy machine.
const BOUND_MS = 90_000;

// Puts into the page `readFocus()`: "role: name" of the focused element as
// axe-core reads them (the reading assistive technology gets), or "nothing"
// when the focus is on the body.
async function installReader(page) {
  await loadAxe(page);
  await page.evaluate(() => {
    window.readFocus ??= () => {
      const el = document.activeElement;
      if (!el || el === document.body || !el.isConnected) return "nothing";
      window.axe.setup(document);
      try {
        const role = window.axe.commons.aria.getRole(el) ?? el.localName;
        const name = window.axe.commons.text
          .accessibleText(el)
          .replace(/\s+/g, " ")
          .trim();
        return `${role}: ${name}`;
      } finally {
        window.axe.teardown();
      }
    };
  });
}

export async function focusedControl(page) {
  await installReader(page);
  return page.evaluate(() => window.readFocus());
}

// Waits until the focus is on `want` ("role: name"); fails saying where it
// is instead once the bound is reached.
export async function focusMovesTo(page, want) {
  await installReader(page);
  try {
    await page.waitForFunction((want) => window.readFocus() === want, want, {
      timeout: BOUND_MS,
      polling: 50,
    });
  } catch {
    throw new Error(
      `the focus is on "${await focusedControl(page)}", not on "${want}"`,
    );
  }
}

// The message the page's hidden live region says now ("" for none).
export const announced = (page) => page.getByTestId("announcer").textContent();

// Waits until the hidden live region says `text`.
export function hears(page, text) {
  return page
    .getByTestId("announcer")
    .getByText(text, { exact: true })
    .waitFor({ timeout: BOUND_MS });
}

// Waits until a toast says `text`: toasts are a polite live region too.
export function toastSays(page, text) {
  return page
    .locator("[aria-live='polite']:not([data-testid='announcer'])")
    .getByText(text, { exact: true })
    .first()
    .waitFor({ timeout: BOUND_MS });
}
