import {
  Ban,
  Check,
  CircleCheck,
  Database,
  DatabaseBackup,
  Download,
  FolderMinus,
  FolderUp,
  HardDrive,
  Pencil,
  RotateCcw,
  ShieldCheck,
  StickyNote,
  Trash2,
  Upload,
  X,
  type LucideIcon,
} from "lucide-react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router-dom";
import { relativeTime } from "../core/app/format";
import { archivePath } from "../core/app/routes";
import type { ActivityEntry } from "../core/bridge/types";
import {
  activityKindText,
  activityLook,
  activitySummary,
  type ActivityIcon,
  type ActivityTone,
} from "../core/library/activity";
import { cn } from "./ui/cn";

const ICONS: Record<ActivityIcon, LucideIcon> = {
  upload: Upload,
  trash: Trash2,
  rotate_ccw: RotateCcw,
  circle_slash: Ban,
  pencil: Pencil,
  check: Check,
  x: X,
  shield_check: ShieldCheck,
  download: Download,
  sticky_note: StickyNote,
  circle_check: CircleCheck,
  folder_minus: FolderMinus,
  folder_up: FolderUp,
  database_arrow: DatabaseBackup,
  database: Database,
  hard_drive: HardDrive,
};

const TONES: Record<ActivityTone, string> = {
  success: "bg-success-muted text-success",
  danger: "bg-danger-muted text-danger",
  info: "bg-info-muted text-info",
  muted: "bg-muted text-muted-foreground",
};

export interface ActivityRowProps {
  entry: Pick<ActivityEntry, "kind" | "detail" | "createdAt">;
  // Consecutive alike entries shown as one, with their number.
  repeat?: number;
  // The archive the entry belongs to, linked, in library-wide lists.
  archive?: { id: string; name: string };
  now?: Date;
}

// One activity entry: the kind's icon and text, its summary, and how long ago.
export function ActivityRow({ entry, repeat, archive, now }: ActivityRowProps) {
  const { t } = useTranslation();
  const look = activityLook(entry.kind);
  const Icon = ICONS[look.icon];
  const summary = activitySummary(entry.detail);
  const ago = relativeTime(entry.createdAt, now);
  return (
    <div className="flex items-start gap-3 py-2" data-activity={entry.kind}>
      <span
        className={cn(
          "mt-0.5 flex h-7 w-7 shrink-0 items-center justify-center rounded-full",
          TONES[look.tone],
        )}
        aria-hidden
      >
        <Icon className="h-3.5 w-3.5" />
      </span>
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm">
          <span className="font-medium">{activityKindText(entry.kind, t)}</span>
          {summary !== null && (
            <span className="text-muted-foreground">{` · ${summary}`}</span>
          )}
          {repeat !== undefined && repeat > 1 && (
            <span className="ml-1.5 text-xs text-muted-foreground">{`×${repeat}`}</span>
          )}
        </p>
        <p className="text-xs text-muted-foreground">
          {archive && (
            <>
              <Link
                to={archivePath(archive.id)}
                className="hover:text-foreground hover:underline"
              >
                {archive.name}
              </Link>
              {" · "}
            </>
          )}
          {t(ago.key, { count: ago.count })}
        </p>
      </div>
    </div>
  );
}
