// A drop of a few hundred files into an inbox that already holds many, wired
// as the page wires it: the lists that the frame keeps on screen (the inbox,
// the jobs), the processing queue and a pipeline that refreshes the inbox
// after each step. Reading the whole inbox once per file and per step would
// make the work per file grow with the inbox.
import { QueryClient, QueryObserver } from "@tanstack/react-query";
import { describe, expect, it, vi } from "vitest";
import { createCommandGroups } from "../bridge/api";
import type { CommandArgs } from "../bridge/transport";
import type { Document, ProcessingJob } from "../bridge/types";
import { refreshes } from "../app/changes";
import { coalescedRefresh } from "../app/coalescedRefresh";
import { queryKeys } from "../app/queries";
import { fakeJobs } from "../testing/fakeJobs";
import { fakeProgram } from "../testing/fakeInvoke";
import { testDoc } from "../testing/testDocument";
import { fileNameOf, ingestIntoInbox, type IntakeDeps } from "./intake";
import { createProcessingQueue } from "./processingQueue";

const DROPPED = 300;

// Each command answers in a later turn, as one sent to the program does.
const later = <T>(value: () => T) =>
  new Promise<T>((resolve) => setImmediate(() => resolve(value())));

function library(inboxSize: number) {
  const inbox: Document[] = Array.from({ length: inboxSize }, (_, i) =>
    testDoc({ id: `old-${i}`, archiveIds: [], ocrText: "x".repeat(500) }),
  );
  let listReads = 0;
  const jobs = fakeJobs();
  const program = fakeProgram({
    ...jobs.answers,
    create_notification: { value: true },
    list_processing_jobs: () => later(() => [...jobs.rows.values()]),
    ingest_inbox_file: ({ sourcePath }: CommandArgs) =>
      later(() => {
        const doc = testDoc({
          id: `new-${inbox.length}`,
          filename: fileNameOf(String(sourcePath)),
          ocrStatus: "pending",
          archiveIds: [],
        });
        inbox.unshift(doc);
        return { ...doc, mended: false };
      }),
    update_document_ocr: ({ id, status }: CommandArgs) =>
      later(() => {
        const doc = inbox.find((d) => d.id === id)!;
        doc.ocrStatus = status as Document["ocrStatus"];
        return null;
      }),
    list_inbox_documents: () =>
      later(() => {
        listReads += 1;
        return inbox.map((d) => ({ ...d }));
      }),
  });
  return {
    inbox,
    jobs,
    api: createCommandGroups(program.invoke),
    listReads: () => listReads,
  };
}

async function dropInto(inboxSize: number) {
  const lib = library(inboxSize);
  const client = new QueryClient();
  // The frame shows the inbox's count and the jobs on every page.
  const inboxList = new QueryObserver(client, {
    queryKey: queryKeys.inboxDocs(),
    queryFn: () => lib.api.inboxApi.list(),
  });
  const jobList = new QueryObserver(client, {
    queryKey: queryKeys.processingJobs(),
    queryFn: () => lib.api.jobsApi.list(undefined, 500),
  });
  const stops = [inboxList, jobList].map((o) => o.subscribe(() => undefined));
  await vi.waitFor(() =>
    expect(inboxList.getCurrentResult().isSuccess).toBe(true),
  );
  const readsBefore = lib.listReads();

  const queue = createProcessingQueue({
    api: lib.api,
    publishPositions: () => undefined,
    jobsChanged: () =>
      coalescedRefresh(client).request(refreshes.jobsChanged()),
    now: () => 0,
    log: () => undefined,
  });
  const deps: IntakeDeps = {
    ingest: (path, root) => lib.api.inboxApi.ingest(path, root),
    storageRoot: () => "/docs",
    sidecarPort: () => 9100,
    toast: () => undefined,
    recordSaveMs: () => undefined,
    now: () => 0,
    handOff: (doc, _port, refreshInbox) =>
      queue.enqueue({
        documentId: doc.id,
        jobType: "ocr",
        run: async () => {
          for (const status of ["processing", "done"] as const) {
            await lib.api.documentsApi.updateOcrStatus({ id: doc.id, status });
            refreshInbox();
          }
        },
      }),
  };
  const paths = Array.from({ length: DROPPED }, (_, i) => `/drop/f${i}.pdf`);
  const saved = await ingestIntoInbox(paths, client, (key) => key, deps);
  await queue.idle();

  // Once the work has ended, what the lists show is what the program holds.
  const shown = () =>
    (inboxList.getCurrentResult().data ?? []).map(
      (d) => `${d.id}:${d.ocrStatus}`,
    );
  const jobStates = () =>
    (jobList.getCurrentResult().data ?? []).map((j: ProcessingJob) => j.status);
  await vi.waitFor(
    () => {
      expect(shown()).toEqual(lib.inbox.map((d) => `${d.id}:${d.ocrStatus}`));
      expect(jobStates()).toEqual(Array(DROPPED).fill("succeeded"));
    },
    { timeout: 10_000 },
  );
  stops.forEach((stop) => stop());
  return { saved, reads: lib.listReads() - readsBefore, inbox: lib.inbox };
}

describe("a drop of hundreds of files", () => {
  it.each([20, 2000])(
    "reads the whole inbox a few times, not per file and step, with %i documents already in it",
    async (inboxSize) => {
      const drop = await dropInto(inboxSize);
      expect(drop.saved).toBe(DROPPED);
      expect(drop.inbox).toHaveLength(inboxSize + DROPPED);
      expect(
        drop.inbox.slice(0, DROPPED).every((d) => d.ocrStatus === "done"),
      ).toBe(true);
      // Once per file and step, as it was, would be 900 reads.
      expect(drop.reads / DROPPED).toBeLessThanOrEqual(0.05);
    },
    20_000,
  );
});
