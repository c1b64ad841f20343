// The elements inside a container that Tab reaches, in document order; hidden
// ones (not rendered, or inside a closed part) are left out, and so are
// buttons refused while disabled or busy, which keep only the focus they hold.
const FOCUSABLE = [
  "a[href]",
  "button:not([disabled]):not([aria-disabled='true'])",
  "input:not([disabled]):not([type='hidden'])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[tabindex]:not([tabindex='-1'])",
  "[contenteditable='true']",
].join(",");

// Whether `element` is drawn (not hidden, nor inside something hidden).
export const isShown = (element: Element) =>
  element.getClientRects().length > 0;

export function focusableIn(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) => isShown(el) && !el.closest("[inert],[aria-hidden='true']"),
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

// Arrow keys in a radio group: right and down lead to the next choice, left
// and up to the one before, wrapping around. Null for any other key.
const RADIO_KEYS: Record<string, string> = {
  ArrowRight: "ArrowDown",
  ArrowDown: "ArrowDown",
  ArrowLeft: "ArrowUp",
  ArrowUp: "ArrowUp",
};
export function radioMove(
  key: string,
  at: number,
  count: number,
): number | null {
  const move = RADIO_KEYS[key];
  return move ? menuMove(move, at, count) : null;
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

const firstShown = (selector: string) =>
  Array.from(document.querySelectorAll<HTMLElement>(selector)).find(isShown) ??
  null;

// The heading of the page shown, once it is drawn (a page that is still
// loading has none yet).
export const pageHeading = () => firstShown("main h1");

// The heading of the screen shown: the page's inside the application's
// frame, else the first one drawn (the lock screen's, a first-run step's).
export const screenHeading = () =>
  document.querySelector("main") ? pageHeading() : firstShown("h1");

// Which row takes the place of row `gone` once the list reads `after`
// (the rows that can hold the focus) where it read `before`: `gone` itself
// when it is still there (it moved), else the first row that followed it
// and is still there, else the nearest one before it, else any row; null
// when the list holds none.
export function successorKey(
  before: readonly string[],
  gone: string,
  after: readonly string[],
): string | null {
  const present = new Set(after);
  if (present.has(gone)) return gone;
  const at = before.indexOf(gone);
  const following = at === -1 ? [] : before.slice(at + 1);
  const preceding = at === -1 ? [] : before.slice(0, at).reverse();
  return (
    [...following, ...preceding].find((key) => present.has(key)) ??
    after[0] ??
    null
  );
}

// Where a control of a list's row stood: rows carry `data-row-key`, the list
// that holds them `data-row-list` (and tabindex -1, to take the focus when
// no row is left).
export interface RowPlace {
  list: HTMLElement;
  keys: string[];
  key: string;
  // The control's position among the row's controls (the one it takes
  // again when it is refused for now, busy or disabled).
  control: number;
}

const rowsIn = (list: HTMLElement) =>
  Array.from(list.querySelectorAll<HTMLElement>("[data-row-key]"));
const keyOf = (row: HTMLElement) => row.dataset.rowKey ?? "";

export function rowPlaceOf(control: HTMLElement): RowPlace | null {
  const row = control.closest<HTMLElement>("[data-row-key]");
  const list = row?.closest<HTMLElement>("[data-row-list]");
  if (!row || !list) return null;
  return {
    list,
    keys: rowsIn(list).map(keyOf),
    key: keyOf(row),
    control: focusableIn(row).filter(
      (el) =>
        el.compareDocumentPosition(control) & Node.DOCUMENT_POSITION_FOLLOWING,
    ).length,
  };
}

// Gives the focus to what took the place of the row at `place` after it
// went away: the same control of the row that took its place (else that
// row's first control), else the list, else (the list gone too) the page's
// heading once drawn.
export function refocusRow(place: RowPlace): void {
  const { list } = place;
  if (!list.isConnected) {
    focusWhenShown(pageHeading);
    return;
  }
  const rows = rowsIn(list).filter((row) => focusableIn(row).length > 0);
  const key = successorKey(place.keys, place.key, rows.map(keyOf));
  const row = rows.find((r) => keyOf(r) === key);
  if (!row) {
    focusElement(list);
    return;
  }
  const controls = focusableIn(row);
  (controls[place.control] ?? controls[0])!.focus();
}
