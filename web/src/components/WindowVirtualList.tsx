import { useVirtualizer, type Virtualizer } from "@tanstack/react-virtual";
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { cn } from "./ui/cn";
import { useRowFocus } from "./ui/useRowFocus";

// The nearest enclosing element that scrolls vertically; the document's own
// scroller when none does.
function scrollParentOf(element: HTMLElement | null): HTMLElement | null {
  for (let at = element?.parentElement ?? null; at; at = at.parentElement) {
    const overflow = getComputedStyle(at).overflowY;
    if (overflow === "auto" || overflow === "scroll") return at;
  }
  return (document.scrollingElement as HTMLElement | null) ?? null;
}

interface Placement {
  scroller: HTMLElement | null;
  // The list's top inside the scroller.
  offset: number;
}

function placementOf(
  list: HTMLElement | null,
  known: HTMLElement | null,
): Placement {
  const scroller = known ?? scrollParentOf(list);
  if (!list || !scroller) return { scroller, offset: 0 };
  const offset =
    list.getBoundingClientRect().top -
    scroller.getBoundingClientRect().top +
    scroller.scrollTop;
  return { scroller, offset };
}

// Where each list, by its label, last sat: a list drawn again in the same
// place (search hits after each search) starts from it, so its first paint
// already holds the rows around the view and nothing is drawn after it.
const lastPlacements = new Map<string | undefined, Placement>();

function lastPlacementOf(label: string | undefined): Placement {
  const last = lastPlacements.get(label);
  return last?.scroller?.isConnected ? last : { scroller: null, offset: 0 };
}

// A row's height as the resize observer reports it once the page is laid
// out; until then its last known height, or the first guess. Reading it on
// the spot, as rows are added, would lay the whole page out once per change.
function sizeOnceLaidOut(
  element: Element,
  entry: ResizeObserverEntry | undefined,
  instance: Virtualizer<HTMLElement, Element>,
): number {
  const box = entry?.borderBoxSize?.[0];
  if (box) return Math.round(box.blockSize);
  const index = instance.indexFromElement(element);
  return (
    instance.itemSizeCache.get(instance.options.getItemKey(index)) ??
    instance.options.estimateSize(index)
  );
}

// Rows are measured once shown, from a first guess of their height; or, when
// every row's height follows from its item, laid out at that height and never
// measured, which spares the first paint a layout pass per row.
type RowSizing<T> =
  | { estimateSize: number; itemSize?: never }
  | { itemSize: (item: T) => number; estimateSize?: never };

export type WindowVirtualListProps<T> = RowSizing<T> & {
  items: readonly T[];
  // Depends on the item alone: keys are taken once per list of items.
  getKey: (item: T) => string;
  renderItem: (item: T, index: number) => ReactNode;
  overscan?: number;
  className?: string;
  // Names the list for assistive technology.
  label?: string;
  // Called once the rows drawn reach within `overscan` of the last item: a
  // list read in pages asks for the next one.
  onEndReached?: () => void;
  // A row that goes away with the focus (filed, moved to the trash) hands
  // it on to the row now in its place, else to the list, else to the page's
  // heading.
  keepFocus?: boolean;
};

// A list that scrolls with the page around it and renders only the rows in
// view (plus `overscan`).
export function WindowVirtualList<T>({
  items,
  estimateSize,
  itemSize,
  getKey,
  renderItem,
  overscan = 3,
  className,
  label,
  onEndReached,
  keepFocus = false,
}: WindowVirtualListProps<T>) {
  const listRef = useRef<HTMLDivElement>(null);
  const [placement, setPlacement] = useState(() => lastPlacementOf(label));
  const { scroller, offset } = placement;

  // The scroller and the list's place inside it, read after every render at
  // the next frame, when the page is laid out for that frame anyway: a first
  // render learns both (or finds them as they were), later ones only a moved
  // offset. Read any sooner, they would lay the page out once more, and a
  // change would draw the rows twice before anything is shown.
  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      const next = placementOf(listRef.current, scroller);
      lastPlacements.set(label, next);
      if (next.scroller !== scroller || Math.abs(next.offset - offset) > 1)
        setPlacement(next);
    });
    return () => cancelAnimationFrame(frame);
  });

  // The virtualizer lays out every row again whenever its key function
  // changes; one kept per list of items spares each render a pass over
  // thousands of rows.
  const itemKey = useMemo(() => {
    const keys = items.map(getKey);
    return (index: number) => keys[index];
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [items]);

  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scroller,
    estimateSize: (index) => itemSize?.(items[index]) ?? estimateSize ?? 0,
    getItemKey: itemKey,
    // The first paint draws only the rows in view; the rows around them
    // come once the scroller is known.
    overscan: scroller ? overscan : 0,
    scrollMargin: offset,
    measureElement: sizeOnceLaidOut,
    // Until the scroller is known, the window stands for its view.
    initialRect: { width: window.innerWidth, height: window.innerHeight },
  });

  // A row scrolled out of view leaves the page but not the list.
  const latest = useRef({ items, getKey });
  latest.current = { items, getKey };
  const rowFocus = useRowFocus(undefined, {
    removed: (key) =>
      !latest.current.items.some((item) => latest.current.getKey(item) === key),
  });

  const rows = virtualizer.getVirtualItems();
  const lastDrawn = rows[rows.length - 1]?.index ?? -1;
  const nearEnd = items.length > 0 && lastDrawn >= items.length - 1 - overscan;
  useEffect(() => {
    if (nearEnd) onEndReached?.();
  }, [nearEnd, items.length, onEndReached]);
  // The rows drawn follow one another in the page's flow, in one block set
  // below the rows before them: no row's height moves another, so none needs
  // measuring before it is drawn, and the resize observer measures them as
  // the page lays itself out.
  return (
    <div
      ref={listRef}
      style={{ position: "relative", height: virtualizer.getTotalSize() }}
    >
      <div
        ref={keepFocus ? rowFocus : undefined}
        role="list"
        aria-label={label}
        data-row-list={keepFocus || undefined}
        tabIndex={keepFocus ? -1 : undefined}
        className={cn(
          keepFocus &&
            "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring",
          className,
        )}
        style={{
          position: "absolute",
          top: 0,
          left: 0,
          width: "100%",
          transform: `translateY(${(rows[0]?.start ?? offset) - offset}px)`,
        }}
      >
        {rows.map((row) => (
          <div
            key={row.key}
            role="listitem"
            data-index={row.index}
            data-row-key={row.key}
            ref={itemSize ? undefined : virtualizer.measureElement}
            style={itemSize ? { height: row.size } : undefined}
          >
            {renderItem(items[row.index], row.index)}
          </div>
        ))}
      </div>
    </div>
  );
}
