import { describe, expect, it, vi } from "vitest";
import type { Document, ProcessingJob } from "../../core/bridge/types";
import type { ProcessingTask } from "../../core/processing/processingQueue";
import { retryJob, type RetryDeps } from "./retry";

const job = (over: Partial<ProcessingJob>): ProcessingJob =>
  ({
    id: "j1",
    documentId: "d1",
    archiveId: null,
    jobType: "ocr",
    status: "failed",
    stage: "extract_text",
    payload: {},
    ...over,
  }) as ProcessingJob;

const document = (archiveIds: string[]) =>
  ({ id: "d1", archiveIds, filename: "a.pdf" }) as unknown as Document;

function deps(over: Partial<RetryDeps> = {}) {
  const tasks: ProcessingTask[] = [];
  const d: RetryDeps = {
    storageRoot: () => "/root",
    sidecarPort: () => 9000,
    getDocument: async () => document([]),
    getArchive: async () => ({ name: "Acme" }) as never,
    cancelJob: vi.fn(async () => null),
    requeue: (_job, task) => tasks.push(task),
    runInboxPipeline: vi.fn(async () => undefined),
    triggerOcr: vi.fn(async () => undefined),
    refreshDocuments: () => undefined,
    refreshReminders: () => undefined,
    sidecarMissing: () => undefined,
    ...over,
  };
  return { d, tasks };
}

describe("retryJob", () => {
  it("sends an inbox document through the inbox pipeline", async () => {
    const { d, tasks } = deps();
    expect(await retryJob(job({}), d)).toEqual({ kind: "inbox" });
    await tasks[0].run("j1");
    expect(d.runInboxPipeline).toHaveBeenCalledOnce();
    expect(d.triggerOcr).not.toHaveBeenCalled();
    expect(tasks[0].stage).toBe("extract_text");
  });

  it.each([
    [
      "the job's archive",
      job({ archiveId: "a1", payload: { skipAi: true } }),
      [],
      "a1",
      true,
    ],
    ["the document's first archive", job({}), ["a2", "a3"], "a2", false],
  ])(
    "sends a filed document through the archive pipeline: %s",
    async (_n, j, ids, archiveId, skipAi) => {
      const { d, tasks } = deps({ getDocument: async () => document(ids) });
      expect(await retryJob(j, d)).toEqual({ kind: "archive", archiveId });
      await tasks[0].run("j1");
      expect(d.triggerOcr).toHaveBeenCalledWith(
        expect.objectContaining({
          archiveId,
          archiveName: "Acme",
          skipAi,
          storageRoot: "/root",
          sidecarPort: 9000,
          jobId: "j1",
        }),
      );
    },
  );

  it("cancels the job only when its document is gone", async () => {
    const gone = deps({
      getDocument: () => Promise.reject("Query returned no rows"),
    });
    expect(await retryJob(job({}), gone.d)).toEqual({ kind: "document-gone" });
    expect(gone.d.cancelJob).toHaveBeenCalledWith(
      expect.anything(),
      "The original document no longer exists",
    );

    const locked = deps({
      getDocument: () => Promise.reject("database is locked"),
    });
    expect(await retryJob(job({}), locked.d)).toEqual({
      kind: "read-failed",
      error: "database is locked",
    });
    expect(locked.d.cancelJob).not.toHaveBeenCalled();
    expect(locked.tasks).toEqual([]);
  });

  it.each([
    ["without a storage root", job({}), { storageRoot: () => "" }],
    ["without a document", job({ documentId: null }), {}],
  ])("does nothing %s", async (_n, j, over) => {
    const { d, tasks } = deps(over);
    expect(await retryJob(j, d)).toEqual({ kind: "skipped" });
    expect(tasks).toEqual([]);
  });
});
