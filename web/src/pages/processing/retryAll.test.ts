import { describe, expect, it } from "vitest";
import type { JobCursor, ProcessingJob } from "../../core/bridge/types";
import type { RetryOutcome } from "./retry";
import { retryEveryFailedJob } from "./retryAll";

// The program's job list over `jobs`: newest change first, by id among
// equal times, after the cursor, at most `size`.
function library(count: number) {
  let clock = 0;
  const jobs: ProcessingJob[] = Array.from(
    { length: count },
    (_, i) =>
      ({
        id: `job-${String(i).padStart(4, "0")}`,
        documentId: `doc-${i}`,
        status: "failed",
        // Many jobs failed within the same second, as at a start-up.
        updatedAt: `2024-01-01T00:00:${String(i % 3).padStart(2, "0")}+00:00`,
      }) as ProcessingJob,
  );
  const order = (a: ProcessingJob, b: ProcessingJob) =>
    b.updatedAt.localeCompare(a.updatedAt) || b.id.localeCompare(a.id);
  const listFailed = async (size: number, after?: JobCursor) =>
    jobs
      .filter((j) => j.status === "failed")
      .sort(order)
      .filter((j) => !after || order(j, after as ProcessingJob) > 0)
      .slice(0, size)
      .map((j) => ({ ...j }));
  // A retried job changes now, so it rises to the top of the list.
  const touch = (id: string, status: ProcessingJob["status"]) => {
    const job = jobs.find((j) => j.id === id)!;
    job.status = status;
    job.updatedAt = `2025-01-01T00:00:00.${String(++clock).padStart(6, "0")}+00:00`;
  };
  return { jobs, listFailed, touch };
}

describe("retryEveryFailedJob", () => {
  it("retries each of more failed jobs than a page holds exactly once", async () => {
    const lib = library(260);
    const retried: string[] = [];
    const progress: [number, number][] = [];
    const summary = await retryEveryFailedJob({
      listFailed: lib.listFailed,
      pageSize: 100,
      retry: async (job): Promise<RetryOutcome> => {
        retried.push(job.id);
        // Every third one fails again at once: failed, and newest of all.
        lib.touch(job.id, retried.length % 3 === 0 ? "failed" : "queued");
        return { kind: "inbox" };
      },
      progress: (done, total) => progress.push([done, total]),
    });
    expect(new Set(retried).size).toBe(260);
    expect(retried).toHaveLength(260);
    expect(summary).toEqual({ retried: 260, gone: 0, unread: 0 });
    expect(progress[0]).toEqual([0, 260]);
    expect(progress.at(-1)).toEqual([260, 260]);
  });

  it.each([
    ["none", 0],
    ["exactly one page", 100],
    ["one more than a page", 101],
  ])("reads every failed job: %s", async (_name, count) => {
    const lib = library(count);
    const seen: string[] = [];
    await retryEveryFailedJob({
      listFailed: lib.listFailed,
      pageSize: 100,
      retry: async (job) => {
        seen.push(job.id);
        return { kind: "archive", archiveId: "a" };
      },
      progress: () => undefined,
    });
    expect(seen.sort()).toEqual(lib.jobs.map((j) => j.id).sort());
  });

  it("counts the jobs whose document is gone or could not be read", async () => {
    const lib = library(4);
    const outcomes: RetryOutcome[] = [
      { kind: "document-gone" },
      { kind: "read-failed", error: "disk I/O error" },
      { kind: "inbox" },
      { kind: "skipped" },
    ];
    const summary = await retryEveryFailedJob({
      listFailed: lib.listFailed,
      pageSize: 100,
      retry: async () => outcomes.shift()!,
      progress: () => undefined,
    });
    expect(summary).toEqual({ retried: 1, gone: 1, unread: 1 });
  });
});
