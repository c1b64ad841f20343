// The program's processing-job commands over an in-memory table, following
// the program's rules for status, progress and attempts, for tests of the
// processing queue.
import type { CommandArgs } from "../bridge/transport";
import type { ProcessingJob } from "../bridge/types";
import type { FakeAnswer } from "./fakeInvoke";

export interface FakeJobs {
  answers: Record<string, FakeAnswer>;
  rows: Map<string, ProcessingJob>;
}

export function fakeJobs(): FakeJobs {
  const rows = new Map<string, ProcessingJob>();
  let next = 0;
  const row = (id: unknown) => {
    const found = rows.get(String(id));
    if (!found) throw "Query returned no rows";
    return { ...found };
  };
  const create = (args: CommandArgs) => {
    const p = args.payload as Record<string, unknown>;
    next += 1;
    const job: ProcessingJob = {
      id: `job-${next}`,
      documentId: (p.documentId as string) ?? null,
      archiveId: (p.archiveId as string) ?? null,
      jobType: p.jobType as ProcessingJob["jobType"],
      status: "queued",
      stage: (p.stage as string) ?? null,
      progress: 0,
      attempts: 0,
      maxAttempts: 3,
      error: null,
      payload: (p.payload as ProcessingJob["payload"]) ?? {},
      result: null,
      lockedAt: null,
      startedAt: null,
      finishedAt: null,
      createdAt: "2024-01-01T00:00:00+00:00",
      updatedAt: "2024-01-01T00:00:00+00:00",
    };
    rows.set(job.id, job);
    return { ...job };
  };
  const update = (args: CommandArgs) => {
    const job = row(args.id);
    const p = args.payload as Record<string, unknown>;
    const status = p.status as ProcessingJob["status"];
    if (status === "running" && job.status !== "running") job.attempts += 1;
    job.status = status;
    if (typeof p.stage === "string") job.stage = p.stage;
    if (typeof p.progress === "number") job.progress = p.progress;
    else if (status === "queued") job.progress = 0;
    else if (status === "succeeded") job.progress = 1;
    job.error = typeof p.error === "string" ? p.error : null;
    rows.set(job.id, job);
    return { ...job };
  };
  return {
    rows,
    answers: {
      create_processing_job: create,
      get_processing_job: (args) => row(args.id),
      update_processing_job: update,
    },
  };
}
