import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "./ui/Button";
import { WindowVirtualList } from "./WindowVirtualList";
import { countKeeping } from "./windowedCount";

export interface WindowedCountOptions {
  initial: number;
  increment?: number; // the first window's size when left out
  // The count returns to `initial` whenever this changes.
  resetKey: string;
  keepVisible?: number; // index of a row that must be shown; -1 for none
}

// The number of rows shown and the way to show more.
export function useWindowedCount({
  initial,
  increment = initial,
  resetKey,
  keepVisible = -1,
}: WindowedCountOptions) {
  const key = `${initial}\u0000${resetKey}`;
  const [shown, setShown] = useState({ key, count: initial });
  const base = shown.key === key ? shown.count : initial;
  const count = countKeeping(base, keepVisible, initial, increment);
  if (shown.key !== key || shown.count !== count) setShown({ key, count });
  const showMore = () =>
    setShown((s) => ({ key: s.key, count: s.count + increment }));
  return { count, showMore };
}

export interface WindowedListProps<T> extends WindowedCountOptions {
  items: readonly T[];
  estimateSize: number;
  getKey: (item: T) => string;
  renderItem: (item: T, index: number) => ReactNode;
  label?: string;
  className?: string;
  keepFocus?: boolean;
}

// A long list shown a window at a time: its first rows, "Show more" for the
// next ones, and only the rows in view rendered.
export function WindowedList<T>({
  items,
  estimateSize,
  getKey,
  renderItem,
  label,
  className,
  keepFocus,
  ...window
}: WindowedListProps<T>) {
  const { count, showMore } = useWindowedCount(window);
  const visible = items.slice(0, count);
  return (
    <>
      <WindowVirtualList
        items={visible}
        estimateSize={estimateSize}
        getKey={getKey}
        renderItem={renderItem}
        label={label}
        className={className}
        keepFocus={keepFocus}
      />
      <ShowMore
        visible={visible.length}
        total={items.length}
        onShowMore={showMore}
      />
    </>
  );
}

// "Showing n of m" and "Show more" below a list, while rows are left out.
export function ShowMore({
  visible,
  total,
  onShowMore,
}: {
  visible: number;
  total: number;
  onShowMore: () => void;
}) {
  const { t } = useTranslation();
  if (total <= visible) return null;
  return (
    <div className="mt-3 flex items-center justify-center gap-3">
      <span className="text-xs text-muted-foreground">
        {t("common.showing_items", { visible, total })}
      </span>
      <Button variant="secondary" size="sm" onClick={onShowMore}>
        {t("common.show_more")}
      </Button>
    </div>
  );
}
