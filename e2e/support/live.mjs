// What the page's live regions said: a record, kept in the page from its first
// load, of the text of every node added to a region a screen reader watches
// (aria-live, or the roles status and alert that imply it).

// Starts the record in every document `page` loads from now on; call it before
// the page's first load (the `prepare` of a session's `open`).
export function recordLiveRegions(page) {
  return page.addInitScript(() => {
    const said = [];
    window.__liveRegionsSaid = said;
    const live =
      '[aria-live]:not([aria-live="off"]), [role="status"], [role="alert"]';
    const text = (node) => (node.textContent ?? "").replace(/\s+/g, " ").trim();
    new MutationObserver((changes) => {
      for (const change of changes) {
        const target =
          change.target.nodeType === Node.ELEMENT_NODE
            ? change.target
            : change.target.parentElement;
        if (!target?.closest(live)) continue;
        if (change.type === "characterData") said.push(text(change.target));
        else for (const node of change.addedNodes) said.push(text(node));
      }
    }).observe(document, {
      subtree: true,
      childList: true,
      characterData: true,
    });
  });
}

// Everything said so far, in order, empty additions left out.
export function liveRegionsSaid(page) {
  return page.evaluate(() =>
    (window.__liveRegionsSaid ?? []).filter((text) => text !== ""),
  );
}
