import { useVirtualizer } from "@tanstack/react-virtual";
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { cn } from "../../components/ui/cn";
import { ArchiveTypeChip } from "../../components/ui/TypeChip";
import { dateFormatter } from "../../core/app/format";
import { ArchiveLink } from "../archive/ArchiveLink";
import type { ArchiveRow } from "./archiveList";
import { coverLink, PinButton, StatusChip } from "./rowParts";

const CARD_ROW_HEIGHT = 136;

// Two, three or four cards a line as the window widens.
function columnsFor(width: number): number {
  if (width >= 1536) return 4;
  if (width >= 1024) return 3;
  return 2;
}

function useColumns(): number {
  const [columns, setColumns] = useState(() => columnsFor(window.innerWidth));
  useEffect(() => {
    const onResize = () => setColumns(columnsFor(window.innerWidth));
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return columns;
}

export function ArchiveCards({
  rows,
  onTogglePin,
}: {
  rows: ArchiveRow[];
  onTogglePin: (row: ArchiveRow) => void;
}) {
  const { t, i18n } = useTranslation();
  const formatDate = useMemo(
    () => dateFormatter(i18n.language),
    [i18n.language],
  );
  const columns = useColumns();
  const scroller = useRef<HTMLDivElement>(null);
  const lines = Math.ceil(rows.length / columns);
  const virtual = useVirtualizer({
    count: lines,
    getScrollElement: () => scroller.current,
    estimateSize: () => CARD_ROW_HEIGHT,
    overscan: 3,
  });
  return (
    <div
      ref={scroller}
      className="overflow-y-auto"
      style={{ maxHeight: "max(20rem, calc(100vh - 15rem))" }}
      data-testid="archive-cards"
    >
      <div className="relative" style={{ height: virtual.getTotalSize() }}>
        {virtual.getVirtualItems().map((line) => (
          <div
            key={line.index}
            className="absolute left-0 top-0 grid w-full gap-3"
            style={{
              gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))`,
              transform: `translateY(${line.start}px)`,
              height: CARD_ROW_HEIGHT - 12,
            }}
          >
            {rows
              .slice(line.index * columns, (line.index + 1) * columns)
              .map((row) => (
                <div
                  key={row.id}
                  data-testid="archive-card"
                  className="relative flex flex-col gap-2 rounded-lg border border-border bg-card p-3 shadow-card hover:border-primary/40 focus-within:ring-2 focus-within:ring-ring/40"
                >
                  <div className="flex items-start gap-2">
                    <ArchiveLink
                      archiveId={row.id}
                      className={cn(
                        coverLink,
                        "min-w-0 flex-1 truncate text-sm font-semibold",
                      )}
                    >
                      {row.name}
                    </ArchiveLink>
                    <PinButton
                      row={row}
                      onToggle={onTogglePin}
                      className="-m-1"
                    />
                  </div>
                  <div className="flex flex-wrap items-center gap-1.5">
                    <ArchiveTypeChip type={row.type} />
                    <StatusChip row={row} />
                  </div>
                  <p className="mt-auto text-xs text-muted-foreground">
                    {t("archives.files", { count: row.fileCount })} ·{" "}
                    {formatDate(row.updatedAt)}
                  </p>
                </div>
              ))}
          </div>
        ))}
      </div>
    </div>
  );
}
