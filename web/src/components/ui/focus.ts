// The elements inside a container that Tab reaches, in document order; hidden
// ones (not rendered, or inside a closed part) are left out.
const FOCUSABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type='hidden'])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[tabindex]:not([tabindex='-1'])",
  "[contenteditable='true']",
].join(",");

export function focusableIn(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) =>
      el.getClientRects().length > 0 &&
      !el.closest("[inert],[aria-hidden='true']"),
  );
}

// Where Tab (or Shift+Tab) goes from `current`, wrapping at both ends.
export function nextFocus(
  items: HTMLElement[],
  current: Element | null,
  backwards: boolean,
): HTMLElement | undefined {
  if (items.length === 0) return undefined;
  const at = current ? items.indexOf(current as HTMLElement) : -1;
  if (at === -1) return backwards ? items[items.length - 1] : items[0];
  return items[(at + (backwards ? -1 : 1) + items.length) % items.length];
}

// Where a menu's arrow keys lead from item `at` of `count`: down and up
// wrap around, Home and End go to either end. Null for any other key.
export function menuMove(
  key: string,
  at: number,
  count: number,
): number | null {
  if (count === 0) return null;
  switch (key) {
    case "ArrowDown":
      return at < 0 ? 0 : (at + 1) % count;
    case "ArrowUp":
      return at < 0 ? count - 1 : (at - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

// Moves the focus among the items of `menu` as `menuMove` says, keeping the
// key from the page when it was used. Keys typed in a field inside the menu
// stay the field's.
export function moveInMenu(
  event: { key: string; target: EventTarget; preventDefault(): void },
  menu: HTMLElement | null,
): void {
  const items = Array.from(
    menu?.querySelectorAll<HTMLElement>("[role=menuitem]") ?? [],
  );
  const at = items.indexOf(event.target as HTMLElement);
  if (at === -1) return;
  const next = menuMove(event.key, at, items.length);
  if (next === null) return;
  event.preventDefault();
  items[next]!.focus();
}

// Whether the focus has fallen to nothing: on the page's body, or on an
// element that has left the page (a button disabled while it works, a row
// taken away).
export function focusLost(): boolean {
  const active = document.activeElement;
  return !active || active === document.body || !active.isConnected;
}

// Focuses `element`; one that Tab does not stop at (a heading, a list) is
// made focusable by script only. Answers whether it took the focus.
export function focusElement(element: HTMLElement): boolean {
  if (!element.matches(FOCUSABLE) && !element.hasAttribute("tabindex"))
    element.tabIndex = -1;
  element.focus();
  return document.activeElement === element;
}

// How long a change may take to draw what the focus goes to.
export const SHOWN_BOUND_MS = 10_000;

// Focuses what `find` answers as soon as it is drawn (looked for now and at
// each change of the page, for at most `boundMs`), unless the focus has
// meanwhile gone somewhere. Answers a function that stops the wait.
export function focusWhenShown(
  find: () => HTMLElement | null,
  boundMs = SHOWN_BOUND_MS,
): () => void {
  let observer: MutationObserver | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const stop = () => {
    observer?.disconnect();
    clearTimeout(timer);
  };
  // True once there is nothing left to wait for.
  const settled = () => {
    if (!focusLost()) return true;
    const target = find();
    return target !== null && focusElement(target);
  };
  if (settled()) return stop;
  observer = new MutationObserver(() => settled() && stop());
  observer.observe(document.body, {
    childList: true,
    subtree: true,
    attributes: true,
  });
  timer = setTimeout(stop, boundMs);
  return stop;
}

// Whether `element` is drawn (not hidden, nor inside something hidden).
export const isShown = (element: Element) =>
  element.getClientRects().length > 0;

// Which row takes the place of row `at` once it has gone from a list that
// now holds `count` rows: the one that came after it, else the last one;
// null when none is left.
export function rowInPlaceOf(at: number, count: number): number | null {
  if (count === 0) return null;
  return Math.min(Math.max(at, 0), count - 1);
}

const ROW = "[role='listitem']";

export interface ListFocusOptions {
  // What takes the focus when the list itself goes away with the row.
  whenGone: () => HTMLElement | null;
  // Whether a row that left the page left the list too, rather than being
  // scrolled out of the rows drawn.
  removed?: (row: HTMLElement) => boolean;
}

// While it runs, a row of `list` that goes away with the focus inside it
// hands the focus on to the row now in its place (its first control), or to
// the list when no row is left; when the list goes away with the row, to
// what `whenGone` answers once drawn. Answers a function that stops it, to
// be called as the list goes away.
export function keepFocusInList(
  list: HTMLElement,
  { whenGone, removed = () => true }: ListFocusOptions,
): () => void {
  const rows = () => Array.from(list.querySelectorAll<HTMLElement>(ROW));
  let focused: { row: HTMLElement; at: number } | null = null;
  const onFocusIn = (event: FocusEvent) => {
    const row =
      event.target instanceof Element
        ? event.target.closest<HTMLElement>(ROW)
        : null;
    focused = row ? { row, at: rows().indexOf(row) } : null;
  };
  // Focus the user takes elsewhere in the page is theirs; a dialog or menu a
  // row opens (to file it, say) gives it back to the row.
  const onFocusOut = (event: FocusEvent) => {
    const next = event.relatedTarget;
    if (
      next instanceof Element &&
      !list.contains(next) &&
      !next.closest("[aria-modal='true'],[role='menu']")
    )
      focused = null;
  };
  const lostWithRow = () =>
    focused !== null && !focused.row.isConnected && focusLost();
  const observer = new MutationObserver(() => {
    if (!focused || !lostWithRow() || !removed(focused.row)) return;
    const left = rows();
    const at = rowInPlaceOf(focused.at, left.length);
    focused = null;
    const row = at === null ? null : left[at];
    focusElement(row ? (focusableIn(row)[0] ?? row) : list);
  });
  observer.observe(list, { childList: true, subtree: true });
  list.addEventListener("focusin", onFocusIn);
  list.addEventListener("focusout", onFocusOut);
  return () => {
    observer.disconnect();
    list.removeEventListener("focusin", onFocusIn);
    list.removeEventListener("focusout", onFocusOut);
    if (lostWithRow()) focusWhenShown(whenGone);
  };
}
