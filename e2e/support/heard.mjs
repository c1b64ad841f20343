// What a screen reader user meets on the page: the control that holds the
// focus, as Chromium's accessibility tree names it, and what the page's live
// regions (the announcer, the toasts, alerts) said.

// Long enough for a file's processing on a busy machine.
const BOUND_MS = 90_000;

// The role, name and description that the accessibility tree gives the
// element `expression` evaluates to in the page.
async function accessibleNode(page, expression) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { result } = await cdp.send("Runtime.evaluate", { expression });
    if (!result.objectId) return null;
    const { nodes } = await cdp.send("Accessibility.getPartialAXTree", {
      objectId: result.objectId,
      fetchRelatives: false,
    });
    const node = nodes[0];
    return {
      role: node?.role?.value ?? "",
      name: node?.name?.value ?? "",
      description: node?.description?.value ?? "",
    };
  } finally {
    await cdp.detach();
  }
}

// The focused element's role and name ("RootWebArea" when nothing is).
export function focusedControl(page) {
  return accessibleNode(page, "document.activeElement");
}

// The text of the list row (`data-row-key`) that holds the focus.
export const focusedRowText = (page) =>
  page.evaluate(
    () => document.activeElement?.closest("[data-row-key]")?.textContent ?? "",
  );

// The first element matching `selector`, as the accessibility tree has it.
export function accessibleOf(page, selector) {
  return accessibleNode(
    page,
    `document.querySelector(${JSON.stringify(selector)})`,
  );
}

// Waits until the focus sits on a control of `role` whose name matches
// `name` (a string for the whole name, or a RegExp), and answers it; fails
// with what holds the focus instead.
export async function waitForFocus(page, role, name, timeoutMs = BOUND_MS) {
  const deadline = Date.now() + timeoutMs;
  const matches = (control) =>
    control?.role === role &&
    (name instanceof RegExp ? name.test(control.name) : control.name === name);
  for (;;) {
    const control = await focusedControl(page);
    if (matches(control)) return control;
    if (Date.now() > deadline)
      throw new Error(
        `the focus is on ${JSON.stringify(control)}, not ${role} "${name}"`,
      );
    await page.waitForTimeout(100);
  }
}

// Records, from the page's first script on, every text added to a live
// region that was already on the page (a region inserted with its text is
// not announced, except an alert), in order, as it is read: the lines of a
// toast's message and detail apart. Call before the page loads.
export function recordLiveRegions(page) {
  return page.addInitScript(() => {
    const heard = [];
    Object.defineProperty(window, "__heard", { value: heard });
    const LIVE = "[aria-live],[role=status],[role=alert],[role=log]";
    const spoken = (node) =>
      (node instanceof HTMLElement ? node.innerText : (node.textContent ?? ""))
        .replace(/\s+/g, " ")
        .trim();
    new MutationObserver((records) => {
      for (const record of records) {
        const target =
          record.target.nodeType === Node.ELEMENT_NODE
            ? record.target
            : record.target.parentElement;
        const region = target?.closest(LIVE);
        if (record.type === "characterData") {
          if (region) heard.push(spoken(region));
          continue;
        }
        for (const node of record.addedNodes) {
          const text = spoken(node);
          const alert =
            node.nodeType === Node.ELEMENT_NODE && node.matches("[role=alert]");
          if (text && (region || alert)) heard.push(text);
        }
      }
    }).observe(document, {
      childList: true,
      subtree: true,
      characterData: true,
    });
  });
}

// What the live regions said since the last call.
export function takeHeard(page) {
  return page.evaluate(() => window.__heard.splice(0));
}

// Waits until a live region says `text` (a string for the whole text, or
// a RegExp), and answers everything said since the last take.
export async function waitToHear(page, text) {
  const pattern = text instanceof RegExp ? text.source : null;
  await page.waitForFunction(
    ({ text, pattern, flags }) =>
      window.__heard.some((said) =>
        pattern ? new RegExp(pattern, flags).test(said) : said === text,
      ),
    { text, pattern, flags: text instanceof RegExp ? text.flags : "" },
    { timeout: BOUND_MS },
  );
  return takeHeard(page);
}
