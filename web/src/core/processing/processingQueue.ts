// The page's queue of document processing: first in, first out, one task at
// a time. Each task is mirrored in a processing-job row so the other pages
// can show its stage and progress; a failure marks the row failed and leaves
// a notification, and a loop of three or more successes leaves one as well.
// Tasks live in memory only: while the page lives it renews the rows of the
// tasks it holds (see `heldJobIds`), and the program fails as interrupted
// the rows that no page renews any more (after a reload or a closed page),
// so that they can be retried.
import type { CommandGroups } from "../bridge/api";
import { errorText } from "../bridge/errors";
import { isProgramGone } from "../bridge/transport";
import { progressWritten } from "./extraction";
import type { QueuePosition } from "../stores/ocrProgressStore";
import type { Json, JobType, ProcessingJob } from "../bridge/types";

export const DEFAULT_STAGE = "extract_text";
export const START_PROGRESS = 0.02;
export const BATCH_NOTIFICATION_MIN = 3;
export const FAILURE_BODY_CHARS = 300;

// The work of a task; it gets the job's id when the job row exists.
export type TaskRun = (jobId: string | undefined) => Promise<void>;

export interface ProcessingTask {
  documentId: string;
  archiveId?: string;
  jobType: JobType;
  stage?: string;
  payload?: Json;
  run: TaskRun;
}

interface QueuedTask extends ProcessingTask {
  jobPromise: Promise<ProcessingJob | null>;
  jobId?: string; // once the row exists
}

export interface ProcessingQueueDeps {
  api: Pick<CommandGroups, "jobsApi" | "notificationsApi">;
  publishPositions(positions: Record<string, QueuePosition>): void;
  // A job row changed state: the lists that show jobs are stale.
  jobsChanged(): void;
  now(): number;
  log(...parts: unknown[]): void;
}

export interface ProcessingQueue {
  enqueue(task: ProcessingTask): void;
  // Runs an existing job's work again; its row goes back to "queued".
  requeue(job: ProcessingJob, task: ProcessingTask): void;
  // The document ids waiting or running, in queue order.
  documentIds(): string[];
  // The ids of the job rows of the tasks waiting or running.
  heldJobIds(): string[];
  // Resolves when no drain loop runs.
  idle(): Promise<void>;
}

// Each task's 1-based place among `total`, keyed by its document.
export function queuePositions(
  documentIds: readonly string[],
): Record<string, QueuePosition> {
  const positions: Record<string, QueuePosition> = {};
  documentIds.forEach((id, i) => {
    positions[id] = { pos: i + 1, total: documentIds.length };
  });
  return positions;
}

const ignore = () => undefined;

export function createProcessingQueue(
  deps: ProcessingQueueDeps,
): ProcessingQueue {
  const { jobsApi, notificationsApi } = deps.api;
  const tasks: QueuedTask[] = [];
  let draining = false;
  let idleWaiters: (() => void)[] = [];

  const publish = () =>
    deps.publishPositions(queuePositions(tasks.map((t) => t.documentId)));

  const add = (task: QueuedTask) => {
    void task.jobPromise.then((job) => {
      task.jobId = job?.id;
      deps.jobsChanged();
    });
    tasks.push(task);
    publish();
    void drain();
  };

  async function notifyFailure(
    task: ProcessingTask,
    job: ProcessingJob | null,
    error: unknown,
  ) {
    let attempts = job?.attempts ?? 0;
    if (job) {
      try {
        await progressWritten(job.id);
        const failed = await jobsApi.update(job.id, {
          status: "failed",
          error: errorText(error),
        });
        if (failed) attempts = failed.attempts;
      } catch {
        // The row keeps its last state; the notification still goes out.
      }
    }
    await notificationsApi
      .create({
        kind: "job_failed",
        title: "Processing failed",
        body: errorText(error).slice(0, FAILURE_BODY_CHARS),
        documentId: task.documentId,
        archiveId: task.archiveId,
        jobId: job?.id,
        dedupeKey: job ? `job:${job.id}:failed:${attempts}` : undefined,
      })
      .catch(ignore);
    deps.log(
      "[processing queue] task failed:",
      task.documentId,
      errorText(error),
    );
  }

  // Runs one task; answers whether it succeeded, "cancelled", or
  // "unreachable" when the program stopped answering.
  async function runTask(
    task: QueuedTask,
  ): Promise<boolean | "cancelled" | "unreachable"> {
    let job = await task.jobPromise;
    try {
      if (job) {
        const at = job;
        job = await jobsApi.get(at.id).catch(() => at);
        if (job.status === "cancelled") return "cancelled";
        job = await jobsApi.update(job.id, {
          status: "running",
          stage: task.stage ?? DEFAULT_STAGE,
          progress: START_PROGRESS,
        });
        deps.jobsChanged();
      }
      await task.run(job?.id);
      if (job) {
        await progressWritten(job.id);
        // A job cancelled while it ran stays cancelled.
        const now = await jobsApi.get(job.id).catch(() => job);
        if (now?.status === "cancelled") return "cancelled";
        await jobsApi.update(job.id, {
          status: "succeeded",
          stage: "complete",
          progress: 1,
        });
      }
      return true;
    } catch (error) {
      // Unanswered, the work's end is unknown: the row is left running, and
      // the program fails it with its document once no page renews it.
      if (isProgramGone(error)) return "unreachable";
      await notifyFailure(task, job, error);
      return false;
    }
  }

  async function drain(): Promise<void> {
    if (draining) return;
    draining = true;
    let succeeded = 0;
    while (tasks.length > 0) {
      const outcome = await runTask(tasks[0]);
      if (outcome === true) succeeded += 1;
      // Every task left would fail the same way, each with its own errors:
      // they are left to the program, which fails their rows at its next
      // start so that they can be retried.
      if (outcome === "unreachable") {
        deps.log(
          "[processing queue] Kestrova is not reachable; tasks left to it:",
          tasks.length,
        );
        tasks.length = 0;
      } else tasks.shift();
      publish();
      deps.jobsChanged();
    }
    draining = false;
    if (succeeded >= BATCH_NOTIFICATION_MIN)
      await notificationsApi
        .create({
          kind: "job_succeeded_batch",
          title: "Documents processed",
          body: String(succeeded),
          dedupeKey: `batch:${deps.now()}`,
        })
        .catch(ignore);
    // A task added meanwhile started a loop of its own, which wakes them.
    if (draining) return;
    const waiters = idleWaiters;
    idleWaiters = [];
    for (const wake of waiters) wake();
  }

  return {
    enqueue(task) {
      const jobPromise = jobsApi
        .create({
          documentId: task.documentId,
          archiveId: task.archiveId,
          jobType: task.jobType,
          stage: task.stage,
          payload: task.payload ?? { source: "archive_detail_upload" },
        })
        .catch((error) => {
          deps.log(
            "[processing queue] failed to persist job record:",
            errorText(error),
          );
          return null;
        });
      add({ ...task, jobPromise });
    },
    requeue(job, task) {
      const jobPromise = jobsApi
        .update(job.id, {
          status: "queued",
          stage: task.stage ?? DEFAULT_STAGE,
          progress: 0,
        })
        .catch((error) => {
          deps.log(
            "[processing queue] failed to requeue job row:",
            errorText(error),
          );
          return job;
        });
      add({ ...task, jobPromise });
    },
    documentIds: () => tasks.map((t) => t.documentId),
    heldJobIds: () =>
      tasks.flatMap((t) => (t.jobId === undefined ? [] : [t.jobId])),
    idle: () =>
      draining
        ? new Promise<void>((resolve) => idleWaiters.push(resolve))
        : Promise.resolve(),
  };
}
