import { useVirtualizer } from "@tanstack/react-virtual";
import {
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
} from "react";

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
};

// A list that scrolls with the page around it and renders only the rows in
// view (plus `overscan`).
export function WindowVirtualList<T>({
  items,
  estimateSize,
  itemSize,
  getKey,
  renderItem,
  overscan = 8,
  className,
  label,
}: WindowVirtualListProps<T>) {
  const listRef = useRef<HTMLDivElement>(null);
  const [placement, setPlacement] = useState<Placement>({
    scroller: null,
    offset: 0,
  });
  const { scroller, offset } = placement;

  // The scroller and the list's place inside it, checked on every render:
  // the first render learns both at once, later ones only a moved offset.
  useLayoutEffect(() => {
    const next = placementOf(listRef.current, scroller);
    if (next.scroller !== scroller || Math.abs(next.offset - offset) > 1)
      setPlacement(next);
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
    overscan,
    scrollMargin: offset,
    // Until the scroller is known, the window stands for its view.
    initialRect: { width: window.innerWidth, height: window.innerHeight },
  });

  return (
    <div
      ref={listRef}
      role="list"
      aria-label={label}
      className={className}
      style={{ position: "relative", height: virtualizer.getTotalSize() }}
    >
      {virtualizer.getVirtualItems().map((row) => (
        <div
          key={row.key}
          role="listitem"
          data-index={row.index}
          ref={itemSize ? undefined : virtualizer.measureElement}
          style={{
            position: "absolute",
            top: 0,
            left: 0,
            width: "100%",
            height: itemSize ? row.size : undefined,
            transform: `translateY(${row.start - offset}px)`,
          }}
        >
          {renderItem(items[row.index], row.index)}
        </div>
      ))}
    </div>
  );
}
