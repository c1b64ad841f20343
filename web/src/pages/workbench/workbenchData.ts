// What the workbench derives from the shared lists: the attention items, the
// jobs under way, the recent archives and the part of the expiry list it shows.
import type {
  Archive,
  ProcessingJob,
  ReportItem,
} from "../../core/bridge/types";
import type { ExpiryRow } from "../../core/library/expiry";
import { failureSentenceKey } from "../../core/processing/failureSentence";
import type { MissingDocRow } from "../../core/library/missingDocs";
import type { NavigationState } from "../../core/app/routes";

export const EXPIRY_WINDOW_DAYS = 90;
export const ATTENTION_WINDOW_DAYS = 14;
export const SHOWN_EXPIRY_ROWS = 6;
export const SHOWN_ACTIVE_JOBS = 5;
export const SHOWN_RECENT_ARCHIVES = 5;

export type AttentionKey =
  "inbox" | "failed" | "suggested" | "due" | "expiring" | "missing";
export type Tone = "info" | "red" | "amber";

export interface AttentionItem {
  key: AttentionKey;
  count: number;
  detail?: string;
  // A sentence of ours shown instead of `detail`, when it is a known failure.
  detailKey?: string;
  actionKey: string;
  to: string;
  state?: NavigationState;
  tone: Tone;
}

export interface AttentionInputs {
  inboxCount: number;
  jobs: readonly ProcessingJob[];
  // The library's count of failed jobs, once read: the list holds only the
  // latest jobs.
  failedCount?: number;
  suggestedCount: number;
  dueCount: number;
  expiry: readonly ExpiryRow[];
  missing: readonly MissingDocRow[];
}

const newestFirst = (a: ProcessingJob, b: ProcessingJob) =>
  b.updatedAt.localeCompare(a.updatedAt);

// Jobs waiting or running, the running ones first.
export function activeJobs(jobs: readonly ProcessingJob[]): ProcessingJob[] {
  return [
    ...jobs.filter((j) => j.status === "running"),
    ...jobs.filter((j) => j.status === "queued"),
  ];
}

export function attentionItems(input: AttentionInputs): AttentionItem[] {
  const failed = input.jobs.filter((j) => j.status === "failed");
  const overdue = input.expiry.filter((r) => r.bucket === "overdue").length;
  const soon = input.expiry.filter(
    (r) => r.bucket !== "overdue" && r.days <= ATTENTION_WINDOW_DAYS,
  ).length;
  const missing = input.missing.filter((r) => r.missingRequired.length > 0);
  const newestFailure = [...failed].sort(newestFirst)[0]?.error ?? undefined;
  const items: AttentionItem[] = [
    {
      key: "inbox",
      count: input.inboxCount,
      actionKey: "workbench.action_open_inbox",
      to: "/inbox",
      tone: "info",
    },
    {
      key: "failed",
      count: input.failedCount ?? failed.length,
      detail: newestFailure,
      detailKey: failureSentenceKey(newestFailure) ?? undefined,
      actionKey: "common.view_all",
      to: "/processing",
      state: { filter: "failed" },
      tone: "red",
    },
    {
      key: "suggested",
      count: input.suggestedCount,
      actionKey: "workbench.action_review",
      to: "/reminders",
      tone: "info",
    },
    {
      key: "due",
      count: input.dueCount,
      actionKey: "common.view_all",
      to: "/reminders",
      tone: "red",
    },
    {
      key: "expiring",
      count: overdue + soon,
      actionKey: "common.view_all",
      to: "/reports",
      tone: overdue > 0 ? "red" : "amber",
    },
    {
      key: "missing",
      count: missing.length,
      actionKey: "common.view_all",
      to: "/reports",
      state: { tab: "missing" },
      tone: "amber",
    },
  ];
  return items.filter((item) => item.count > 0);
}

// The archives opened lately, in that order, then the most recently changed;
// an id whose archive is gone is passed over.
// The title, else the file name, of the documents the jobs work on. The
// report lists are long, so they are only walked when a job names one.
export function documentNames(
  documents: readonly ReportItem[],
  jobs: readonly ProcessingJob[],
): Map<string, string> {
  const wanted = new Set(jobs.map((j) => j.documentId).filter(Boolean));
  const names = new Map<string, string>();
  if (wanted.size === 0) return names;
  for (const d of documents)
    if (wanted.has(d.id)) names.set(d.id, d.title || d.filename);
  return names;
}

export function recentArchives(
  archives: readonly Archive[],
  recentIds: readonly string[],
): Archive[] {
  const byId = new Map(archives.map((a) => [a.id, a]));
  const visited = recentIds.flatMap((id) => byId.get(id) ?? []);
  const seen = new Set(visited.map((a) => a.id));
  const others = archives
    .filter((a) => !seen.has(a.id))
    .sort((a, b) => b.updatedAt.localeCompare(a.updatedAt));
  return [...visited, ...others].slice(0, SHOWN_RECENT_ARCHIVES);
}

export function expiryPreview(rows: readonly ExpiryRow[]): {
  shown: ExpiryRow[];
  more: number;
} {
  return {
    shown: rows.slice(0, SHOWN_EXPIRY_ROWS),
    more: Math.max(0, rows.length - SHOWN_EXPIRY_ROWS),
  };
}

export function greetingKey(hour: number): string {
  if (hour < 12) return "workbench.greeting_morning";
  if (hour < 18) return "workbench.greeting_afternoon";
  return "workbench.greeting_evening";
}
