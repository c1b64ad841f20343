// How the top bar shows a notification of each kind, and where opening it
// leads. Kinds the page does not know show their own title and body.
import { archivePath, type NavigationState } from "../../core/app/routes";
import type { Notification } from "../../core/bridge/types";
import { failureSentenceKey } from "../../core/processing/failureSentence";

export type NotificationIcon =
  "alert" | "check" | "clock" | "sparkles" | "trash" | "info";
export type NotificationTone =
  "danger" | "success" | "warning" | "primary" | "muted";

export interface NotificationView {
  icon: NotificationIcon;
  tone: NotificationTone;
  // A translation key with its values, or the notification's own title.
  title: { key: string; count?: number } | { text: string };
  detail: string | null;
  // A sentence of ours shown instead of `detail`, when it is a known failure.
  detailKey?: string;
}

// The count some kinds carry in their body; 0 when it is not a number.
export function bodyCount(body: string | null): number {
  const value = Number(body ?? "");
  return Number.isFinite(value) ? value : 0;
}

export function describeNotification(n: Notification): NotificationView {
  switch (n.kind) {
    case "job_failed":
      return {
        icon: "alert",
        tone: "danger",
        title: { key: "notifications.job_failed" },
        detail: n.body,
        detailKey: failureSentenceKey(n.body) ?? undefined,
      };
    case "job_succeeded_batch":
      return {
        icon: "check",
        tone: "success",
        title: { key: "notifications.batch", count: bodyCount(n.body) },
        detail: null,
      };
    case "task_due": {
      const parts = [n.title, n.body].filter((p): p is string => Boolean(p));
      return {
        icon: "clock",
        tone: "warning",
        title: { key: "notifications.task_due" },
        detail: parts.length > 0 ? parts.join(" · ") : null,
      };
    }
    case "task_suggested":
      return {
        icon: "sparkles",
        tone: "primary",
        title: { key: "notifications.task_suggested" },
        detail: n.title,
      };
    case "network_drive":
      return {
        icon: "alert",
        tone: "warning",
        title: { key: "notifications.network_drive" },
        detail: n.body,
        detailKey: "notifications.network_drive_detail",
      };
    case "trash_purged":
      return {
        icon: "trash",
        tone: "muted",
        title: { key: "notifications.trash_purged", count: bodyCount(n.body) },
        detail: null,
      };
    default:
      return {
        icon: "info",
        tone: "muted",
        title: { text: n.title },
        detail: n.body,
      };
  }
}

export interface NotificationTarget {
  path: string;
  state?: NavigationState;
}

// Where opening a notification goes; null for nowhere.
export function notificationTarget(n: Notification): NotificationTarget | null {
  switch (n.kind) {
    case "job_failed":
      return { path: "/processing", state: { filter: "failed" } };
    case "job_succeeded_batch":
      return { path: "/processing" };
    case "task_due":
    case "task_suggested":
      return { path: "/reminders" };
    default:
      return n.archiveId ? { path: archivePath(n.archiveId) } : null;
  }
}
