// Running a failed job's work again: an inbox document goes back through the
// inbox pipeline, a filed one through the archive pipeline. A job whose
// document is gone is cancelled; any other failure to read it is shown and
// the job stays as it was.
import type { QueryClient } from "@tanstack/react-query";
import { refreshes } from "../../core/app/changes";
import { coalescedRefresh } from "../../core/app/coalescedRefresh";
import { queryKeys } from "../../core/app/queries";
import type { Archive, Document, ProcessingJob } from "../../core/bridge/types";
import type { ProcessingTask } from "../../core/processing/processingQueue";
import type {
  InboxPipelineOptions,
  TriggerOcrOptions,
} from "../../core/processing/pipelines";

export const DOCUMENT_GONE = "Query returned no rows";
export const RETRY_STAGE = "extract_text";

export interface RetryDeps {
  storageRoot(): string;
  sidecarPort(): number;
  getDocument(id: string): Promise<Document>;
  getArchive(id: string): Promise<Archive>;
  cancelJob(job: ProcessingJob, error: string): Promise<unknown>;
  requeue(job: ProcessingJob, task: ProcessingTask): void;
  runInboxPipeline(options: InboxPipelineOptions): Promise<void>;
  triggerOcr(options: TriggerOcrOptions): Promise<void>;
  refreshDocuments(): void;
  refreshReminders(): void;
  sidecarMissing(): void;
}

// What the steps of retried jobs refresh: the lists that show documents after
// each step, the reminders after each suggestion. Thousands of jobs retried
// in a row ask for them thousands of times; they are read together, a few
// times a second at most, so a retry reads no more per document in a large
// library than in a small one.
export function retryRefreshes(
  client: QueryClient,
): Pick<RetryDeps, "refreshDocuments" | "refreshReminders"> {
  const refresher = coalescedRefresh(client);
  return {
    refreshDocuments: () =>
      refresher.request([["documents"], queryKeys.inboxDocs()]),
    refreshReminders: () => refresher.request(refreshes.reminder()),
  };
}

export type RetryOutcome =
  | { kind: "skipped" }
  | { kind: "document-gone" }
  | { kind: "read-failed"; error: string }
  | { kind: "inbox" }
  | { kind: "archive"; archiveId: string };

const skipAiOf = (payload: ProcessingJob["payload"]): boolean =>
  payload !== null &&
  typeof payload === "object" &&
  !Array.isArray(payload) &&
  payload.skipAi === true;

export async function retryJob(
  job: ProcessingJob,
  deps: RetryDeps,
): Promise<RetryOutcome> {
  const storageRoot = deps.storageRoot();
  if (!storageRoot || !job.documentId) return { kind: "skipped" };
  let doc: Document;
  try {
    doc = await deps.getDocument(job.documentId);
  } catch (error) {
    const text = typeof error === "string" ? error : String(error);
    if (!text.includes(DOCUMENT_GONE))
      return { kind: "read-failed", error: text };
    await deps
      .cancelJob(job, "The original document no longer exists")
      .catch(() => undefined);
    return { kind: "document-gone" };
  }
  const sidecarPort = deps.sidecarPort();
  const archiveId = job.archiveId ?? doc.archiveIds[0];
  if (!archiveId) {
    deps.requeue(job, {
      documentId: doc.id,
      jobType: job.jobType,
      stage: RETRY_STAGE,
      run: (jobId) =>
        deps.runInboxPipeline({
          doc,
          sidecarPort,
          jobId,
          onInvalidate: deps.refreshDocuments,
        }),
    });
    return { kind: "inbox" };
  }
  const archiveName = await deps.getArchive(archiveId).then(
    (archive) => archive.name,
    () => "",
  );
  deps.requeue(job, {
    documentId: doc.id,
    archiveId,
    jobType: job.jobType,
    stage: RETRY_STAGE,
    run: (jobId) =>
      deps.triggerOcr({
        doc,
        jobId,
        archiveId,
        archiveName,
        storageRoot,
        sidecarPort,
        skipAi: skipAiOf(job.payload),
        onInvalidate: deps.refreshDocuments,
        onSidecarMissing: deps.sidecarMissing,
        onRemindersChanged: deps.refreshReminders,
      }),
  });
  return { kind: "archive", archiveId };
}
