import { describe, expect, it } from "vitest";
import type { Notification } from "../../core/bridge/types";
import { describeNotification, notificationTarget } from "./notificationView";

function notification(over: Partial<Notification>): Notification {
  return {
    id: "n1",
    kind: "system",
    title: "Title",
    body: null,
    archiveId: null,
    documentId: null,
    taskId: null,
    jobId: null,
    dedupeKey: null,
    createdAt: "2024-05-01T10:00:00+00:00",
    readAt: null,
    ...over,
  };
}

describe("describeNotification", () => {
  it.each([
    {
      name: "a failed job shows its body",
      n: { kind: "job_failed", body: "OCR timed out" },
      want: {
        icon: "alert",
        tone: "danger",
        title: { key: "notifications.job_failed" },
        detail: "OCR timed out",
      },
    },
    {
      name: "a batch counts its body",
      n: { kind: "job_succeeded_batch", body: "12" },
      want: {
        icon: "check",
        tone: "success",
        title: { key: "notifications.batch", count: 12 },
        detail: null,
      },
    },
    {
      name: "a batch whose body is no number counts 0",
      n: { kind: "job_succeeded_batch", body: "several" },
      want: {
        icon: "check",
        tone: "success",
        title: { key: "notifications.batch", count: 0 },
        detail: null,
      },
    },
    {
      name: "a due task joins title and body",
      n: { kind: "task_due", title: "Renew passport", body: "Due 2024-06-01" },
      want: {
        icon: "clock",
        tone: "warning",
        title: { key: "notifications.task_due" },
        detail: "Renew passport · Due 2024-06-01",
      },
    },
    {
      name: "a due task without body shows the title alone",
      n: { kind: "task_due", title: "Renew passport", body: null },
      want: {
        icon: "clock",
        tone: "warning",
        title: { key: "notifications.task_due" },
        detail: "Renew passport",
      },
    },
    {
      name: "a suggested task shows its title",
      n: { kind: "task_suggested", title: "Permit expires", body: "ignored" },
      want: {
        icon: "sparkles",
        tone: "primary",
        title: { key: "notifications.task_suggested" },
        detail: "Permit expires",
      },
    },
    {
      name: "a library on a network drive is told in the page's language",
      n: {
        kind: "network_drive",
        title: "Your library is on a network drive",
        body: "Use it on one computer at a time.",
      },
      want: {
        icon: "alert",
        tone: "warning",
        title: { key: "notifications.network_drive" },
        detail: "Use it on one computer at a time.",
        detailKey: "notifications.network_drive_detail",
      },
    },
    {
      name: "a purge counts its body",
      n: { kind: "trash_purged", body: "3" },
      want: {
        icon: "trash",
        tone: "muted",
        title: { key: "notifications.trash_purged", count: 3 },
        detail: null,
      },
    },
    {
      name: "another kind shows its own texts",
      n: {
        kind: "system",
        title: "Backup restored",
        body: "All files checked",
      },
      want: {
        icon: "info",
        tone: "muted",
        title: { text: "Backup restored" },
        detail: "All files checked",
      },
    },
  ])("$name", ({ n, want }) => {
    expect(describeNotification(notification(n))).toEqual(want);
  });
});

describe("notificationTarget", () => {
  it.each([
    {
      kind: "job_failed",
      archiveId: "a1",
      want: { path: "/processing", state: { filter: "failed" } },
    },
    {
      kind: "job_succeeded_batch",
      archiveId: null,
      want: { path: "/processing" },
    },
    { kind: "task_due", archiveId: "a1", want: { path: "/reminders" } },
    { kind: "task_suggested", archiveId: null, want: { path: "/reminders" } },
    { kind: "system", archiveId: "a b", want: { path: "/archives/a%20b" } },
    { kind: "lan_upload", archiveId: null, want: null },
  ])("$kind with archive $archiveId", ({ kind, archiveId, want }) => {
    expect(notificationTarget(notification({ kind, archiveId }))).toEqual(want);
  });
});
