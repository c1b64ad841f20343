import { useVirtualizer } from "@tanstack/react-virtual";
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";

// The nearest enclosing element that scrolls vertically; the document's own
// scroller when none does.
function scrollParentOf(element: HTMLElement | null): HTMLElement | null {
  for (let at = element?.parentElement ?? null; at; at = at.parentElement) {
    const overflow = getComputedStyle(at).overflowY;
    if (overflow === "auto" || overflow === "scroll") return at;
  }
  return (document.scrollingElement as HTMLElement | null) ?? null;
}

export interface WindowVirtualListProps<T> {
  items: readonly T[];
  estimateSize: number;
  getKey: (item: T) => string;
  renderItem: (item: T, index: number) => ReactNode;
  overscan?: number;
  className?: string;
  // Names the list for assistive technology.
  label?: string;
}

// A list that scrolls with the page around it and renders only the rows in
// view (plus `overscan`), each measured once shown.
export function WindowVirtualList<T>({
  items,
  estimateSize,
  getKey,
  renderItem,
  overscan = 8,
  className,
  label,
}: WindowVirtualListProps<T>) {
  const listRef = useRef<HTMLDivElement>(null);
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const [offset, setOffset] = useState(0);

  useLayoutEffect(() => {
    setScroller(scrollParentOf(listRef.current));
  }, []);

  // The list's place inside the scroller, measured on every render.
  useLayoutEffect(() => {
    const list = listRef.current;
    if (!list || !scroller) return;
    const next =
      list.getBoundingClientRect().top -
      scroller.getBoundingClientRect().top +
      scroller.scrollTop;
    if (Math.abs(next - offset) > 1) setOffset(next);
  });

  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scroller,
    estimateSize: () => estimateSize,
    getItemKey: (index) => getKey(items[index]),
    overscan,
    scrollMargin: offset,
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
          ref={virtualizer.measureElement}
          style={{
            position: "absolute",
            top: 0,
            left: 0,
            width: "100%",
            transform: `translateY(${row.start - offset}px)`,
          }}
        >
          {renderItem(items[row.index], row.index)}
        </div>
      ))}
    </div>
  );
}
