// "Retry failed": every failed job of the library, however many, not only
// those a list shows. The failed jobs are read whole first, page after page,
// and only then retried: a retried job changes, and read while retrying it
// would move in the list under the pages still to read.
import type { JobCursor, ProcessingJob } from "../../core/bridge/types";
import type { RetryOutcome } from "./retry";

export interface RetryAllDeps {
  // A page of at most `size` failed jobs, newest change first, after `after`.
  listFailed(size: number, after?: JobCursor): Promise<ProcessingJob[]>;
  pageSize: number;
  retry(job: ProcessingJob): Promise<RetryOutcome>;
  // After each job: how many are done of how many.
  progress(done: number, total: number): void;
}

export interface RetryAllSummary {
  retried: number;
  // Jobs cancelled because their document no longer exists.
  gone: number;
  // Jobs whose document could not be read; they stay failed.
  unread: number;
}

// Every failed job, read page after page until a short page.
export async function everyFailedJob(
  deps: Pick<RetryAllDeps, "listFailed" | "pageSize">,
): Promise<ProcessingJob[]> {
  const jobs: ProcessingJob[] = [];
  let after: JobCursor | undefined;
  for (;;) {
    const page = await deps.listFailed(deps.pageSize, after);
    jobs.push(...page);
    const last = page[page.length - 1];
    if (page.length < deps.pageSize || !last) return jobs;
    after = { updatedAt: last.updatedAt, id: last.id };
  }
}

// Retries every failed job once, one after the other; answers what came of them.
export async function retryEveryFailedJob(
  deps: RetryAllDeps,
): Promise<RetryAllSummary> {
  const jobs = await everyFailedJob(deps);
  const summary: RetryAllSummary = { retried: 0, gone: 0, unread: 0 };
  deps.progress(0, jobs.length);
  for (const [index, job] of jobs.entries()) {
    const outcome = await deps.retry(job);
    if (outcome.kind === "inbox" || outcome.kind === "archive")
      summary.retried += 1;
    if (outcome.kind === "document-gone") summary.gone += 1;
    if (outcome.kind === "read-failed") summary.unread += 1;
    deps.progress(index + 1, jobs.length);
  }
  return summary;
}
