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
