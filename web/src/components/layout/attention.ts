// The counts the frame shows about work under way, from the shared lists and
// the library's counts of jobs.
import type { JobCounts, Reminder } from "../../core/bridge/types";

// Jobs that need a look (waiting, running or failed), suggested reminders and
// documents in the inbox.
export function attentionCount(
  jobs: JobCounts | undefined,
  reminders: readonly Reminder[] | undefined,
  inboxCount: number | undefined,
): number {
  const suggested = (reminders ?? []).filter((r) => r.isSuggested).length;
  return openJobCount(jobs) + suggested + (inboxCount ?? 0);
}

// Jobs waiting or running.
export function activeJobCount(jobs: JobCounts | undefined): number {
  return (jobs?.queued ?? 0) + (jobs?.running ?? 0);
}

// Jobs waiting, running or failed.
export function openJobCount(jobs: JobCounts | undefined): number {
  return activeJobCount(jobs) + (jobs?.failed ?? 0);
}
