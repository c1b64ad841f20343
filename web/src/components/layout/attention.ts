// The counts the frame shows about work under way, from the shared lists.
import type { ProcessingJob, Reminder } from "../../core/bridge/types";

const OPEN_JOB = new Set(["queued", "running", "failed"]);
const ACTIVE_JOB = new Set(["queued", "running"]);

// Jobs that need a look (waiting, running or failed), suggested reminders and
// documents in the inbox.
export function attentionCount(
  jobs: readonly ProcessingJob[] | undefined,
  reminders: readonly Reminder[] | undefined,
  inboxCount: number | undefined,
): number {
  const openJobs = (jobs ?? []).filter((j) => OPEN_JOB.has(j.status)).length;
  const suggested = (reminders ?? []).filter((r) => r.isSuggested).length;
  return openJobs + suggested + (inboxCount ?? 0);
}

// Jobs waiting or running.
export function activeJobCount(
  jobs: readonly ProcessingJob[] | undefined,
): number {
  return (jobs ?? []).filter((j) => ACTIVE_JOB.has(j.status)).length;
}
