// The processing engine as the page uses it: one processing queue, one AI
// request queue, the pipelines, the retrieval and the chat stream, all wired
// to the live program, the shell's fetch and the page's stores. Pages call
// these; the modules they come from take their dependencies for tests.
import { commandGroups } from "../bridge/api";
import { submitAiRequest } from "../ai/aiQueue";
import { createChatStreamer } from "../ai/chatAnswer";
import {
  isOllamaAvailable as modelServerAnswers,
  loadCustomDocTypes,
  runClassification as classifyWith,
  runFieldDiscovery as discoverWith,
  type ModelDeps,
  type SaveClassification,
} from "../ai/classification";
import { eventsReady, listen, shellFetch } from "../bridge/commands";
import {
  createModelManager,
  englishDownloadTexts,
  hasCatalogueModel as catalogueModelInstalled,
  livePull,
  type DownloadTexts,
} from "../ai/models";
import { createPipelines, type TriggerOcrOptions } from "./pipelines";
import {
  createProcessingQueue,
  DEFAULT_STAGE,
  type ProcessingTask,
} from "./processingQueue";
import {
  hybridSearch as searchWith,
  retrieveChatSources as retrieveWith,
  type HybridSearchOptions,
  type RetrievalDeps,
} from "../ai/retrieval";
import { rebuildVectorsIfPending } from "./vectorRebuild";
import { aiStore } from "../stores/aiStore";
import { appStore } from "../stores/appStore";
import { ocrProgressStore } from "../stores/ocrProgressStore";
import type { Document, Json, ProcessingJob } from "../bridge/types";

const log = (...parts: unknown[]) => console.error(...parts);

const modelDeps: ModelDeps = {
  api: commandGroups,
  submit: submitAiRequest,
  customDocTypes: loadCustomDocTypes,
  log,
};

const jobsListeners = new Set<() => void>();

// Runs `listener` whenever a job of the queue changes state; answers the way
// to stop.
export function onJobsChanged(listener: () => void): () => void {
  jobsListeners.add(listener);
  return () => void jobsListeners.delete(listener);
}

export const processingQueue = createProcessingQueue({
  api: commandGroups,
  publishPositions: (positions) =>
    ocrProgressStore.getState().setPositions(positions),
  jobsChanged: () => jobsListeners.forEach((listener) => listener()),
  now: () => Date.now(),
  log,
});

// Jobs this page runs outside the processing queue (the vector rebuild).
const jobsHeldElsewhere = new Set<string>();

// How often the page renews the jobs it holds; the program fails as
// interrupted a job left unrenewed for 15 s (a few missed renewals).
export const JOB_RENEW_INTERVAL_MS = 4_000;

// Renews the queue's jobs now and every JOB_RENEW_INTERVAL_MS, which also
// lets the program fail the jobs of pages that are gone; answers the way to
// stop. A failed renewal (a locked library) is tried again at the next tick.
export function startJobRenewal(): () => void {
  const renew = () =>
    void commandGroups.jobsApi
      .renew([...processingQueue.heldJobIds(), ...jobsHeldElsewhere])
      .then(({ interrupted }) => {
        if (interrupted > 0) jobsListeners.forEach((listener) => listener());
      })
      .catch(() => undefined);
  renew();
  const timer = setInterval(renew, JOB_RENEW_INTERVAL_MS);
  return () => clearInterval(timer);
}

export function enqueueProcessing(task: ProcessingTask): void {
  processingQueue.enqueue(task);
}

export function requeueProcessing(
  job: ProcessingJob,
  task: ProcessingTask,
): void {
  processingQueue.requeue(job, task);
}

export const pipelines = createPipelines({
  ...modelDeps,
  api: commandGroups,
  fetch: shellFetch,
  storageRoot: () => appStore.getState().storageRoot,
  activeModel: () => aiStore.getState().activeModel,
  pages: {
    set: (id, progress) =>
      ocrProgressStore.getState().setPageProgress(id, progress),
    clear: (id) => ocrProgressStore.getState().clearPageProgress(id),
  },
  every: (ms, tick) => {
    const timer = setInterval(tick, ms);
    return () => clearInterval(timer);
  },
});

export const {
  triggerOcr,
  runInboxPipeline,
  storeDocumentVectors,
  indexFiledDocument,
  reindexDocumentVectors,
} = pipelines;

export function runClassification(
  documentId: string,
  text: string,
  model: string,
  save: SaveClassification,
): Promise<void> {
  return classifyWith(documentId, text, model, save, modelDeps);
}

export function runFieldDiscovery(
  text: string,
  documentType: string,
  model: string,
) {
  return discoverWith(text, documentType, model, modelDeps);
}

// True when the model server answers.
export function isOllamaAvailable(): Promise<boolean> {
  return modelServerAnswers(commandGroups);
}

// True when a chat model of the catalogue is installed.
export function hasCatalogueModel(): Promise<boolean> {
  return catalogueModelInstalled(commandGroups);
}

// Where a job's work came from, kept in its row.
export type ProcessingSource =
  "archive_detail_upload" | "checklist_add" | "inbox" | "lan_upload";

// A file just saved into the inbox: its job and the inbox pipeline.
export function startInboxProcessing(
  doc: Document,
  sidecarPort: number,
  refreshInbox: () => void,
): void {
  enqueueProcessing({
    documentId: doc.id,
    jobType: "ocr",
    stage: DEFAULT_STAGE,
    payload: { source: "inbox" },
    run: (jobId) =>
      runInboxPipeline({ doc, sidecarPort, jobId, onInvalidate: refreshInbox }),
  });
}

export type ArchiveProcessingRequest = Omit<
  TriggerOcrOptions,
  "jobId" | "storageRoot" | "sidecarPort"
> & {
  source: Exclude<ProcessingSource, "inbox">;
  storageRoot?: string;
  sidecarPort?: number;
};

// The job's record of where a file in an archive came from.
export function archiveJobPayload(
  source: ArchiveProcessingRequest["source"],
  doc: Pick<Document, "relativePath">,
  skipAi: boolean,
): Json {
  return source === "archive_detail_upload"
    ? { source, skipAi, relativePath: doc.relativePath }
    : { source, relativePath: doc.relativePath };
}

// A file that arrived in an archive (uploaded, added from the checklist or
// received from a phone): its job and the archive pipeline. The storage root
// and the sidecar port default to the page's.
export function enqueueArchiveProcessing(
  request: ArchiveProcessingRequest,
): void {
  const { source, doc, archiveId } = request;
  const storageRoot = request.storageRoot ?? appStore.getState().storageRoot;
  const sidecarPort = request.sidecarPort ?? appStore.getState().sidecarPort;
  enqueueProcessing({
    documentId: doc.id,
    archiveId,
    jobType: "ocr",
    stage: DEFAULT_STAGE,
    payload: archiveJobPayload(source, doc, request.skipAi ?? false),
    run: (jobId) => triggerOcr({ ...request, jobId, storageRoot, sidecarPort }),
  });
}

// A version restored as the newest: the program carried over the extraction
// of the version it copies (the same bytes), so its vectors are stored under
// its new id and its own expiry date is suggested, as the version it replaced
// lost its suggestions; a copy of a version that was never processed is
// queued like a new file. `onInvalidate` refreshes what shows the document
// and its reminders.
export async function processRestoredVersion(
  doc: Document,
  onInvalidate: () => void,
): Promise<void> {
  const sidecarPort = appStore.getState().sidecarPort;
  const archiveId = doc.archiveIds[0];
  if (archiveId === undefined) return;
  const archiveName = await commandGroups.archivesApi.get(archiveId).then(
    (archive) => archive.name,
    () => "",
  );
  if (doc.ocrStatus !== "pending") {
    await indexFiledDocument(
      doc,
      archiveId,
      archiveName,
      sidecarPort,
      onInvalidate,
    );
    return;
  }
  enqueueArchiveProcessing({
    source: "archive_detail_upload",
    doc,
    archiveId,
    archiveName,
    onInvalidate,
  });
}

let vectorRebuildStarted = false;

// Rebuilds a restored library's vector index in the background, once per
// page load; never fails.
export function startVectorRebuild(): void {
  if (vectorRebuildStarted) return;
  vectorRebuildStarted = true;
  void rebuildVectorsIfPending({
    api: commandGroups,
    reindex: (documentId) =>
      reindexDocumentVectors(documentId, appStore.getState().sidecarPort, true),
    hold: (jobId) => {
      jobsHeldElsewhere.add(jobId);
      return () => void jobsHeldElsewhere.delete(jobId);
    },
    jobsChanged: () => jobsListeners.forEach((listener) => listener()),
  }).catch((error) => log("[vectors] rebuild after restore failed:", error));
}

const retrievalDeps: RetrievalDeps = {
  api: commandGroups,
  fetch: shellFetch,
  submit: submitAiRequest,
};

export function hybridSearch(options: HybridSearchOptions) {
  return searchWith(options, retrievalDeps);
}

export function retrieveChatSources(
  options: Parameters<typeof retrieveWith>[0],
) {
  return retrieveWith(options, retrievalDeps);
}

export const streamChatAnswer = createChatStreamer({
  api: commandGroups,
  submit: submitAiRequest,
  listen,
  eventsReady,
  log,
});

// The model-management state of one page (settings, chat); `texts` gives the
// download failures in the page's language.
export function createLiveModelManager(
  texts: DownloadTexts = englishDownloadTexts,
) {
  return createModelManager({
    api: commandGroups,
    app: appStore,
    ai: aiStore,
    fetch: shellFetch,
    pull: livePull,
    texts,
    log,
  });
}
