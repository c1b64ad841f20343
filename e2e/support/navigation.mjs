// Moves the page's router to `path` with `state` as its navigation state, as
// a link of the page itself would.
export function visit(page, path, state = null) {
  return page.evaluate(
    ({ path, state }) => {
      const entry = {
        usr: state,
        key: Math.random().toString(36).slice(2),
        idx: history.length,
      };
      history.pushState(entry, "", path);
      window.dispatchEvent(new PopStateEvent("popstate", { state: entry }));
    },
    { path, state },
  );
}
