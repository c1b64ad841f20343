// The names a screen reader reads for the controls of a page, and two faults
// of them: controls that do different things under one name, and names whose
// words run together.

// Roles a user moves to and acts on, where a name must tell one from another.
const CONTROL_ROLES = new Set([
  "button",
  "checkbox",
  "combobox",
  "link",
  "menuitem",
  "menuitemcheckbox",
  "menuitemradio",
  "radio",
  "searchbox",
  "slider",
  "spinbutton",
  "switch",
  "tab",
  "textbox",
]);

// Every control in the browser's accessibility tree (as assistive technology
// gets it) with a name, as { role, name, node }.
function namedControls(nodes) {
  return nodes
    .filter((node) => !node.ignored && CONTROL_ROLES.has(node.role?.value))
    .map((node) => ({
      role: node.role.value,
      name: String(node.name?.value ?? "").trim(),
      node: node.backendDOMNodeId,
    }))
    .filter((control) => control.name !== "");
}

// Where the control's element leads (a link's address), or null; "shadow"
// for the parts the browser draws inside its own fields (a date field's day,
// month and year), which the page does not name.
async function targetOf(cdp, backendNodeId) {
  const { object } = await cdp.send("DOM.resolveNode", { backendNodeId });
  const { result } = await cdp.send("Runtime.callFunctionOn", {
    objectId: object.objectId,
    functionDeclaration: `function () {
      if (this.getRootNode() instanceof ShadowRoot) return "shadow";
      return this.href ?? null;
    }`,
    returnByValue: true,
  });
  return result.value;
}

// Names given to two or more controls of one role, as "role "name" ×n". Links
// that lead to the same address may share a name: they do the same thing.
export async function sharedNames(page) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { nodes } = await cdp.send("Accessibility.getFullAXTree");
    const groups = new Map();
    for (const control of namedControls(nodes)) {
      const key = `${control.role} "${control.name}"`;
      groups.set(key, [...(groups.get(key) ?? []), control]);
    }
    const shared = [];
    for (const [key, group] of groups) {
      if (group.length < 2) continue;
      const targets = await Promise.all(
        group.map((control) => targetOf(cdp, control.node)),
      );
      if (targets.includes("shadow")) continue;
      const same = targets.every((target) => target && target === targets[0]);
      if (!same) shared.push(`${key} ×${group.length}`);
    }
    return shared;
  } finally {
    await cdp.detach();
  }
}

// Controls named by their content where two pieces of text on one line sit in
// separate boxes (a badge, a flex item) with no space between them: they look
// apart but are read as one word ("Files2"). Each is given with "|" where the
// words meet. Text on lines of its own is read apart already.
export function runTogetherNames(page) {
  return page.evaluate(() => {
    const selector = [
      "button",
      "a[href]",
      "label",
      "summary",
      '[role="button"]',
      '[role="link"]',
      '[role="tab"]',
      '[role^="menuitem"]',
      '[role="option"]',
      '[role="radio"]',
      '[role="checkbox"]',
      '[role="switch"]',
    ].join(",");
    const hidden = (el) =>
      el.closest('[aria-hidden="true"]') !== null ||
      getComputedStyle(el).display === "none";
    // Whether `text` sits in a box of its own below `common` (an element laid
    // out as a block or a flex item, or with a margin, padding or border at
    // its sides, like a badge), drawn apart from the text beside it.
    const apart = (style) =>
      style.display !== "inline" ||
      [
        style.marginLeft,
        style.marginRight,
        style.paddingLeft,
        style.paddingRight,
        style.borderLeftWidth,
        style.borderRightWidth,
      ].some((width) => parseFloat(width) > 0);
    const boxed = (text, common) => {
      for (let at = text.parentElement; at !== common; at = at.parentElement)
        if (apart(getComputedStyle(at))) return true;
      return false;
    };
    // Whether the end of `a` and the start of `b` are drawn side by side.
    const oneLine = (a, b) => {
      const edge = (text, at) => {
        const range = document.createRange();
        range.setStart(text, at);
        range.setEnd(text, at + 1);
        return range.getBoundingClientRect();
      };
      const end = edge(a, a.data.trimEnd().length - 1);
      const start = edge(b, b.data.length - b.data.trimStart().length);
      const overlap =
        Math.min(end.bottom, start.bottom) - Math.max(end.top, start.top);
      return overlap > Math.min(end.height, start.height) / 2;
    };
    const rendered = (text) => {
      const range = document.createRange();
      range.selectNodeContents(text);
      return range.getClientRects().length > 0;
    };
    const commonAncestor = (a, b) => {
      let at = a.parentElement;
      while (!at.contains(b)) at = at.parentElement;
      return at;
    };
    const faults = [];
    for (const control of document.querySelectorAll(selector)) {
      if (
        hidden(control) ||
        control.hasAttribute("aria-label") ||
        control.hasAttribute("aria-labelledby")
      )
        continue;
      // The words in order; a space between two of them counts when it is
      // drawn (the layout drops one between flex items).
      const words = [];
      let spaced = false;
      const walker = document.createTreeWalker(control, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (hidden(node.parentElement)) continue;
        if (node.data.trim() !== "") {
          words.push({ node, spaced });
          spaced = false;
        } else if (rendered(node)) spaced = true;
      }
      let read = words[0]?.node.data ?? "";
      let joined = false;
      for (let i = 1; i < words.length; i += 1) {
        const [before, after] = [words[i - 1].node, words[i].node];
        const common = commonAncestor(before, after);
        const meet =
          !words[i].spaced &&
          /\S$/.test(before.data) &&
          /^\S/.test(after.data) &&
          oneLine(before, after) &&
          (boxed(before, common) || boxed(after, common));
        joined ||= meet;
        read += (meet ? "|" : words[i].spaced ? " " : "") + after.data;
      }
      if (joined) faults.push(read.replace(/\s+/g, " ").trim());
    }
    return faults;
  });
}
