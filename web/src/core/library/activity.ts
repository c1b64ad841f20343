// How every activity list shows an entry: the kind's text key, colour role and
// icon, and the one-line summary read from the entry's detail.
import type { Json } from "../bridge/types";

export type ActivityTone = "success" | "danger" | "info" | "muted";

export type ActivityIcon =
  | "upload"
  | "trash"
  | "rotate_ccw"
  | "circle_slash"
  | "pencil"
  | "check"
  | "x"
  | "shield_check"
  | "download"
  | "sticky_note"
  | "circle_check"
  | "folder_minus"
  | "folder_up"
  | "database_arrow"
  | "database"
  | "hard_drive";

export interface ActivityLook {
  tone: ActivityTone;
  icon: ActivityIcon;
}

export const ACTIVITY_KINDS = {
  file_added: { tone: "success", icon: "upload" },
  file_deleted: { tone: "danger", icon: "trash" },
  file_restored: { tone: "info", icon: "rotate_ccw" },
  file_purged: { tone: "danger", icon: "circle_slash" },
  field_changed: { tone: "muted", icon: "pencil" },
  suggestion_accepted: { tone: "success", icon: "check" },
  suggestion_rejected: { tone: "muted", icon: "x" },
  conflict_resolved: { tone: "success", icon: "shield_check" },
  export: { tone: "info", icon: "download" },
  task_created: { tone: "info", icon: "sticky_note" },
  task_completed: { tone: "success", icon: "circle_check" },
  task_dismissed: { tone: "muted", icon: "x" },
  archive_trashed: { tone: "danger", icon: "folder_minus" },
  archive_restored: { tone: "info", icon: "folder_up" },
  archive_purged: { tone: "danger", icon: "circle_slash" },
  backup_created: { tone: "success", icon: "database_arrow" },
  backup_restored: { tone: "info", icon: "database" },
  storage_remounted: { tone: "info", icon: "hard_drive" },
  note: { tone: "muted", icon: "sticky_note" },
} as const satisfies Record<string, ActivityLook>;

export type ActivityKind = keyof typeof ACTIVITY_KINDS;

export function isActivityKind(kind: string): kind is ActivityKind {
  return Object.hasOwn(ACTIVITY_KINDS, kind);
}

// A kind without a look of its own borrows the note's.
export function activityLook(kind: string): ActivityLook {
  return isActivityKind(kind) ? ACTIVITY_KINDS[kind] : ACTIVITY_KINDS.note;
}

// The text of a kind: its translation, or the raw kind when it has none.
export function activityKindText(
  kind: string,
  t: (key: string) => string,
): string {
  return isActivityKind(kind) ? t(`activity.kind.${kind}`) : kind;
}

// The detail's file name, else its name, else its field, else its count.
export function activitySummary(detail: Json): string | null {
  if (detail === null || typeof detail !== "object" || Array.isArray(detail))
    return null;
  for (const key of ["filename", "name", "field"]) {
    const value = detail[key];
    if (typeof value === "string") return value;
  }
  return typeof detail.count === "number" ? String(detail.count) : null;
}
