import { useVirtualizer } from "@tanstack/react-virtual";
import { ArrowDown, ArrowUp } from "lucide-react";
import { memo, useMemo, useRef } from "react";
import { useTranslation } from "react-i18next";
import { cn } from "../../components/ui/cn";
import { ArchiveTypeChip } from "../../components/ui/TypeChip";
import { dateFormatter } from "../../core/app/format";
import { ArchiveLink } from "../archive/ArchiveLink";
import type { ArchiveRow, Sort, SortCol } from "./archiveList";
import { coverLink, PinButton, StatusChip } from "./rowParts";

const ROW_HEIGHT = 44;
// A narrow window (or 200% zoom) keeps the name, the status, the count and
// the pin; the type and both dates come back from 1024 CSS pixels on.
const columns =
  "grid grid-cols-[minmax(8rem,2fr)_8rem_4.5rem_2.75rem] lg:grid-cols-[minmax(10rem,2fr)_7rem_8rem_4.5rem_8rem_8rem_2.75rem] items-center gap-3 px-3";
const wideOnly = "hidden lg:block";

function SortHeader({
  col,
  label,
  sort,
  onSort,
  className,
}: {
  col: SortCol;
  label: string;
  sort: Sort;
  onSort: (col: SortCol) => void;
  className?: string;
}) {
  const active = sort.col === col;
  const Arrow = sort.dir === "asc" ? ArrowUp : ArrowDown;
  return (
    <div
      role="columnheader"
      className={className}
      aria-sort={
        active ? (sort.dir === "asc" ? "ascending" : "descending") : "none"
      }
    >
      <button
        type="button"
        onClick={() => onSort(col)}
        className="flex items-center gap-1 rounded-sm hover:text-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring/40"
      >
        {label}
        {active && <Arrow className="h-3 w-3" />}
      </button>
    </div>
  );
}

export function ArchiveTable({
  rows,
  whole,
  sort,
  onSort,
  onTogglePin,
}: {
  rows: ArchiveRow[];
  // Every archive is read; until then the number of rows is not known.
  whole: boolean;
  sort: Sort;
  onSort: (col: SortCol) => void;
  onTogglePin: (row: ArchiveRow) => void;
}) {
  const { t, i18n } = useTranslation();
  const formatDate = useMemo(
    () => dateFormatter(i18n.language),
    [i18n.language],
  );
  const scroller = useRef<HTMLDivElement>(null);
  const virtual = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    overscan: 10,
  });
  return (
    <div
      role="table"
      aria-rowcount={whole ? rows.length + 1 : -1}
      className="overflow-hidden rounded-lg border border-border bg-card"
    >
      <div
        role="row"
        className={cn(
          columns,
          "h-10 border-b border-border text-xs font-medium text-muted-foreground",
        )}
      >
        <SortHeader
          col="name"
          label={t("archives.col_name")}
          sort={sort}
          onSort={onSort}
        />
        <div role="columnheader" className={wideOnly}>
          {t("archives.col_type")}
        </div>
        <div role="columnheader">{t("archives.col_status")}</div>
        <SortHeader
          col="files"
          label={t("archives.col_files")}
          sort={sort}
          onSort={onSort}
        />
        <SortHeader
          className={wideOnly}
          col="updated"
          label={t("archives.col_updated")}
          sort={sort}
          onSort={onSort}
        />
        <SortHeader
          className={wideOnly}
          col="expiry"
          label={t("archives.col_expiry")}
          sort={sort}
          onSort={onSort}
        />
        <div role="columnheader" aria-hidden />
      </div>
      <div
        ref={scroller}
        className="overflow-y-auto"
        style={{ maxHeight: "max(20rem, calc(100vh - 17rem))" }}
        data-testid="archive-rows"
      >
        <div className="relative" style={{ height: virtual.getTotalSize() }}>
          {virtual.getVirtualItems().map((item) => (
            <TableRow
              key={rows[item.index].id}
              row={rows[item.index]}
              index={item.index}
              start={item.start}
              formatDate={formatDate}
              onTogglePin={onTogglePin}
            />
          ))}
        </div>
      </div>
    </div>
  );
}

// A row only re-renders when its archive, place or language changes, so a
// keystroke in the filter redraws just the rows that moved.
const TableRow = memo(function TableRow({
  row,
  index,
  start,
  formatDate,
  onTogglePin,
}: {
  row: ArchiveRow;
  index: number;
  start: number;
  formatDate: (text: string) => string;
  onTogglePin: (row: ArchiveRow) => void;
}) {
  return (
    <div
      role="row"
      aria-rowindex={index + 2}
      data-testid="archive-row"
      className={cn(
        columns,
        "absolute left-0 top-0 w-full border-b border-border text-sm hover:bg-secondary/60 focus-within:bg-secondary/60",
      )}
      style={{
        height: ROW_HEIGHT,
        transform: `translateY(${start}px)`,
      }}
    >
      <div role="cell" className="min-w-0">
        <ArchiveLink
          archiveId={row.id}
          className={cn(coverLink, "block truncate font-medium")}
        >
          {row.name}
        </ArchiveLink>
      </div>
      <div role="cell" className={wideOnly}>
        <ArchiveTypeChip type={row.type} />
      </div>
      <div role="cell">
        <StatusChip row={row} />
      </div>
      <div role="cell" className="tabular-nums">
        {row.fileCount}
      </div>
      <div role="cell" className={cn(wideOnly, "text-muted-foreground")}>
        {formatDate(row.updatedAt)}
      </div>
      <div role="cell" className={cn(wideOnly, "text-muted-foreground")}>
        {row.nextExpiry ? formatDate(row.nextExpiry) : "—"}
      </div>
      <div role="cell">
        <PinButton row={row} onToggle={onTogglePin} />
      </div>
    </div>
  );
});
