import { Pin } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Badge, type BadgeVariant } from "../../components/ui/Badge";
import { cn } from "../../components/ui/cn";
import type { ArchiveRow, RowStatus } from "./archiveList";

const statusVariant: Record<RowStatus, BadgeVariant> = {
  attention: "danger",
  missing: "warning",
  expiring: "warning",
  ok: "neutral",
};

export function StatusChip({ row }: { row: ArchiveRow }) {
  const { t } = useTranslation();
  const text = {
    attention: () => t("archives.chip_overdue", { count: row.overdueCount }),
    missing: () => t("archives.chip_missing", { count: row.missingRequired }),
    expiring: () => t("archives.chip_expiring", { count: row.expiringCount }),
    ok: () => t("archives.status_ok"),
  }[row.status]();
  return <Badge variant={statusVariant[row.status]}>{text}</Badge>;
}

// Sits above the row's link, so a click pins without opening the archive.
export function PinButton({
  row,
  onToggle,
  className,
}: {
  row: ArchiveRow;
  onToggle: (row: ArchiveRow) => void;
  className?: string;
}) {
  const { t } = useTranslation();
  const pinned = Boolean(row.pinnedAt);
  const label = t(pinned ? "archives.unpin" : "archives.pin");
  return (
    <button
      type="button"
      aria-label={`${label}: ${row.name}`}
      aria-pressed={pinned}
      title={label}
      onClick={() => onToggle(row)}
      className={cn(
        "relative z-10 flex h-7 w-7 items-center justify-center rounded-md hover:bg-secondary",
        "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring/40",
        pinned ? "text-primary" : "text-muted-foreground",
        className,
      )}
    >
      <Pin className="h-4 w-4" fill={pinned ? "currentColor" : "none"} />
    </button>
  );
}

// The link that makes a whole row or card open its archive.
export const coverLink =
  "after:absolute after:inset-0 after:content-[''] focus-visible:outline-none";
