// "Retry failed" over a few hundred jobs of a library that holds many
// reminders, wired as the page wires it: the counts the frame keeps on screen
// (and, when asked, the Tasks tab of the archive whose documents are
// processed), the processing queue that tells the frame when jobs change, and
// the archive pipeline that finds an expiry date in every document and
// suggests a reminder for it. Reading the whole reminders list (or counting
// the inbox) once per document and step would make the work per document
// grow with the library.
import { QueryClient, QueryObserver } from "@tanstack/react-query";
import { afterEach, describe, expect, it, vi } from "vitest";
import { frameCountQueries } from "../../components/layout/attention";
import { refreshes } from "../../core/app/changes";
import { coalescedRefresh } from "../../core/app/coalescedRefresh";
import { MAX_JOB_PAGE, sharedQueries } from "../../core/app/queries";
import { createAiRequestQueue } from "../../core/ai/aiQueue";
import { commandGroups } from "../../core/bridge/api";
import type { CommandArgs } from "../../core/bridge/transport";
import type {
  Document,
  JobCounts,
  ProcessingJob,
  Reminder,
} from "../../core/bridge/types";
import { createPipelines } from "../../core/processing/pipelines";
import { createProcessingQueue } from "../../core/processing/processingQueue";
import { fakeServices, json } from "../../core/testing/fakeFetch";
import { fakeProgram } from "../../core/testing/fakeInvoke";
import { fakeJobs } from "../../core/testing/fakeJobs";
import { testDoc } from "../../core/testing/testDocument";
import { testArchive } from "../../core/testing/testRecords";
import { retryJob, retryRefreshes, type RetryDeps } from "./retry";
import { retryEveryFailedJob } from "./retryAll";

const RETRIED = 200;
// The reminders of the archive "a1", whose documents are processed, in a
// library of any size: the rest belong to other archives.
const OPEN_ARCHIVE_REMINDERS = 25;
const OTHER_ARCHIVES = 40;

// Each command answers in a later turn, as one sent to the program does.
const later = <T>(value: () => T) =>
  new Promise<T>((resolve) => setImmediate(() => resolve(value())));

const reminder = (i: number, over: Partial<Reminder> = {}): Reminder => ({
  id: `r${i}`,
  archiveId: i < OPEN_ARCHIVE_REMINDERS ? "a1" : `a${2 + (i % OTHER_ARCHIVES)}`,
  documentId: null,
  type: "follow_up",
  title: `Follow up on invoice ${1000 + i} with the client`,
  dueDate: "2027-03-15",
  advanceDays: 0,
  repeat: null,
  notes: "Asked by phone; send the signed copy back.",
  isAutoCreated: false,
  isDismissed: false,
  isSuggested: i % 10 === 0,
  status: "open",
  snoozedUntil: null,
  dismissReason: null,
  completedAt: null,
  createdAt: "2026-01-01T00:00:00+00:00",
  archiveName: "Moreau family",
  documentName: null,
  ...over,
});

// A library of `reminderCount` reminders and RETRIED documents of "a1" whose
// jobs failed. Tallies, per command, the calls and the bytes of their
// answers, and the reads of the whole reminders list.
function library(reminderCount: number) {
  const reminders = Array.from({ length: reminderCount }, (_, i) =>
    reminder(i),
  );
  let wholeListReads = 0;
  const docs = new Map<string, Document>();
  const jobs = fakeJobs();
  for (let i = 0; i < RETRIED; i += 1) {
    const doc = testDoc({
      id: `d${i}`,
      filename: `permit-${i}.pdf`,
      relativePath: `a1/permit-${i}.pdf`,
      ocrStatus: "failed",
      ocrText: null,
    });
    docs.set(doc.id, doc);
    const job = jobs.answers.create_processing_job as (
      args: CommandArgs,
    ) => ProcessingJob;
    const { id } = job({
      payload: {
        documentId: doc.id,
        archiveId: "a1",
        jobType: "ocr",
        payload: { source: "archive_detail_upload", skipAi: true },
      },
    });
    jobs.rows.get(id)!.status = "failed";
  }
  const counts = (): JobCounts => {
    const all = [...jobs.rows.values()];
    const of = (status: ProcessingJob["status"]) =>
      all.filter((j) => j.status === status).length;
    return {
      queued: of("queued"),
      running: of("running"),
      failed: of("failed"),
      succeeded: of("succeeded"),
      cancelled: of("cancelled"),
      all: all.length,
    };
  };
  const program = fakeProgram({
    ...jobs.answers,
    list_processing_jobs: ({ status, limit, afterId }: CommandArgs) =>
      later(() => {
        const rows = [...jobs.rows.values()].filter(
          (j) => status === undefined || j.status === status,
        );
        const from = rows.findIndex((j) => j.id === afterId) + 1;
        return rows.slice(from, from + Number(limit));
      }),
    count_processing_jobs: () => later(counts),
    get_document: ({ id }: CommandArgs) =>
      later(() => {
        const doc = docs.get(String(id));
        if (!doc) throw "Query returned no rows";
        return { ...doc };
      }),
    get_archive: () => later(() => testArchive("a1", { name: "Moreau" })),
    update_document_ocr: ({ id, status }: CommandArgs) =>
      later(() => {
        docs.get(String(id))!.ocrStatus = status as Document["ocrStatus"];
        return null;
      }),
    process_file_ocr: () =>
      later(() => ({
        text: "Residence permit. Expiry date: 2031-05-12",
        confidence: 0.9,
        pages: 1,
        page_offsets: [0],
      })),
    create_reminder: ({ archiveId, documentId, title, dueDate }: CommandArgs) =>
      later(() => {
        const created = reminder(reminders.length, {
          archiveId: String(archiveId),
          documentId: String(documentId),
          type: "expiry",
          title: String(title),
          dueDate: String(dueDate),
          isSuggested: true,
          isAutoCreated: true,
        });
        reminders.push(created);
        return created.id;
      }),
    list_reminders: ({ archiveId }: CommandArgs) =>
      later(() => {
        if (archiveId === undefined) wholeListReads += 1;
        return reminders
          .filter((r) => archiveId === undefined || r.archiveId === archiveId)
          .map((r) => ({ ...r }));
      }),
    count_suggested_reminders: () =>
      later(() => reminders.filter((r) => r.isSuggested).length),
    count_due_tasks: () => later(() => 0),
    count_inbox_documents: () => later(() => 0),
    list_inbox_documents: () => later(() => []),
    create_notification: { value: true },
    list_notifications: () => later(() => []),
    notification_unread_count: () => later(() => 0),
  });
  // The bridge as the page reaches it: each answer's bytes are tallied by
  // command.
  const tally = new Map<string, { calls: number; bytes: number }>();
  const bridge = async (url: string, init: RequestInit) => {
    const command = decodeURIComponent(url.replace("/ipc/", ""));
    let body: string;
    let status = 200;
    try {
      body = JSON.stringify(
        (await program.invoke(command, JSON.parse(String(init.body)))) ?? null,
      );
    } catch (error) {
      body = JSON.stringify(String(error));
      status = 400;
    }
    const seen = tally.get(command) ?? { calls: 0, bytes: 0 };
    seen.calls += 1;
    seen.bytes += body.length;
    tally.set(command, seen);
    return new Response(body, { status });
  };
  // The bytes so far, and the calls of each command.
  const total = () => {
    let bytes = 0;
    const calls = new Map<string, number>();
    for (const [command, seen] of tally) {
      bytes += seen.bytes;
      calls.set(command, seen.calls);
    }
    return { bytes, of: (command: string) => calls.get(command) ?? 0 };
  };
  return {
    bridge,
    total,
    wholeListReads: () => wholeListReads,
    suggested: () => reminders.filter((r) => r.isSuggested).length,
    ofOpenArchive: () => reminders.filter((r) => r.archiveId === "a1").length,
  };
}

// Retries every failed job with the frame on screen and, if `tasksTabOpen`,
// the Tasks tab of "a1".
async function retryAllIn(reminderCount: number, tasksTabOpen = false) {
  const lib = library(reminderCount);
  vi.stubGlobal("fetch", lib.bridge);
  const api = commandGroups;
  const client = new QueryClient();
  const frame = Object.values(frameCountQueries).map(
    (query) => new QueryObserver(client, query() as never),
  );
  const tasksTab = new QueryObserver(
    client,
    sharedQueries.archiveReminders("a1"),
  );
  const shown = tasksTabOpen ? [...frame, tasksTab] : frame;
  const stops = shown.map((o) => o.subscribe(() => undefined));
  await vi.waitFor(() =>
    expect(shown.every((o) => o.getCurrentResult().isSuccess)).toBe(true),
  );
  const before = lib.total();
  const wholeListReadsBefore = lib.wholeListReads();

  const queue = createProcessingQueue({
    api: api,
    publishPositions: () => undefined,
    jobsChanged: () =>
      coalescedRefresh(client).request(refreshes.jobsChanged()),
    now: () => 0,
    log: () => undefined,
  });
  const services = fakeServices({
    "POST /extract": () =>
      json({
        expiry_date: { value: "2031-05-12", confidence: 0.8 },
      }),
    "POST /vector/store": () => json({ ok: true }),
  });
  const ai = createAiRequestQueue();
  const pipelines = createPipelines({
    api: api,
    fetch: services.fetch,
    submit: ai.submit,
    customDocTypes: async () => [],
    log: () => undefined,
    storageRoot: () => "/lib",
    activeModel: () => "qwen3:8b",
    pages: { set: () => undefined, clear: () => undefined },
    every: () => () => undefined,
  });
  const deps: RetryDeps = {
    storageRoot: () => "/lib",
    sidecarPort: () => 9100,
    getDocument: api.documentsApi.get,
    getArchive: api.archivesApi.get,
    cancelJob: () => Promise.resolve(),
    requeue: (job, task) => queue.requeue(job, task),
    runInboxPipeline: pipelines.runInboxPipeline,
    triggerOcr: pipelines.triggerOcr,
    ...retryRefreshes(client),
    sidecarMissing: () => undefined,
  };
  const summary = await retryEveryFailedJob({
    listFailed: (size, after) => api.jobsApi.list("failed", size, after),
    pageSize: MAX_JOB_PAGE,
    retry: (job) => retryJob(job, deps),
    progress: () => undefined,
  });
  await queue.idle();
  await ai.idle();

  // Once the work has ended, the frame shows what the program holds.
  await vi.waitFor(
    () => {
      const [jobCounts, suggested] = frame.map((o) => o.getCurrentResult());
      expect((jobCounts.data as JobCounts | undefined)?.succeeded).toBe(
        RETRIED,
      );
      expect(suggested.data).toBe(lib.suggested());
      if (tasksTabOpen)
        expect(tasksTab.getCurrentResult().data).toHaveLength(
          lib.ofOpenArchive(),
        );
    },
    { timeout: 10_000 },
  );
  stops.forEach((stop) => stop());
  const after = lib.total();
  return {
    summary,
    suggested: lib.suggested(),
    reminderListReads: after.of("list_reminders") - before.of("list_reminders"),
    wholeListReads: lib.wholeListReads() - wholeListReadsBefore,
    inboxCounts:
      after.of("count_inbox_documents") - before.of("count_inbox_documents"),
    bytesPerDocument: (after.bytes - before.bytes) / RETRIED,
  };
}

afterEach(() => vi.unstubAllGlobals());

describe("retrying every failed job", () => {
  it("reads neither the reminders nor the inbox per document, and reads as much per document in a large library as in a small one", async () => {
    const small = await retryAllIn(100);
    const large = await retryAllIn(5000);
    for (const [run, base] of [
      [small, 10],
      [large, 500],
    ] as const) {
      expect(run.summary.retried).toBe(RETRIED);
      // Each document left its suggestion.
      expect(run.suggested).toBe(base + RETRIED);
      // Read with each suggestion and counted after each step, as they were,
      // would be at least 1 and 2 reads per document; read together, they
      // are a read a second at most, however slow the machine.
      expect(run.reminderListReads / RETRIED).toBeLessThanOrEqual(0.5);
      expect(run.inboxCounts / RETRIED).toBeLessThanOrEqual(0.5);
    }
    expect(large.bytesPerDocument).toBeLessThanOrEqual(
      small.bytesPerDocument * 1.25,
    );
  }, 120_000);

  it("with an archive's Tasks tab open, reads that archive's reminders alone, as much per document in a large library as in a small one", async () => {
    const small = await retryAllIn(100, true);
    const large = await retryAllIn(5000, true);
    for (const run of [small, large]) {
      expect(run.summary.retried).toBe(RETRIED);
      expect(run.wholeListReads).toBe(0);
      // The tab read its reminders again as the suggestions came.
      expect(run.reminderListReads).toBeGreaterThan(0);
    }
    expect(large.bytesPerDocument).toBeLessThanOrEqual(
      small.bytesPerDocument * 1.25,
    );
  }, 120_000);
});
