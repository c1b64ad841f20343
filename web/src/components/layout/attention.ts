// The counts the frame shows about work under way, from the library's counts
// of jobs, suggestions and inbox documents.
import { sharedQueries } from "../../core/app/queries";
import type { JobCounts } from "../../core/bridge/types";

// The counts the frame shows on every page, the sidebar's and the workbench
// tabs': each counted by the program, so what a refresh of them reads does
// not grow with the library. Whatever refreshes the jobs, the reminders or
// the inbox refreshes them.
export const frameCountQueries = {
  jobs: sharedQueries.jobCounts,
  suggested: sharedQueries.suggestedReminderCount,
  inbox: sharedQueries.inboxCount,
};

// Jobs that need a look (waiting, running or failed), suggested reminders and
// documents in the inbox.
export function attentionCount(
  jobs: JobCounts | undefined,
  suggestedCount: number | undefined,
  inboxCount: number | undefined,
): number {
  return openJobCount(jobs) + (suggestedCount ?? 0) + (inboxCount ?? 0);
}

// Jobs waiting or running.
export function activeJobCount(jobs: JobCounts | undefined): number {
  return (jobs?.queued ?? 0) + (jobs?.running ?? 0);
}

// Jobs waiting, running or failed.
export function openJobCount(jobs: JobCounts | undefined): number {
  return activeJobCount(jobs) + (jobs?.failed ?? 0);
}
