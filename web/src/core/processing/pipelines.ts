// The two ways a new document is processed. The archive pipeline extracts its
// text and key fields, classifies and summarises it, discovers further fields,
// indexes it for search by meaning and suggests an expiry reminder. The inbox
// pipeline stops after the summary; the rest follows when the document is
// filed. Each step writes the job's stage and progress when there is a job.
import type { CommandGroups } from "../bridge/api";
import {
  isOllamaAvailable,
  runClassification,
  runFieldDiscovery,
  type ModelDeps,
  type SaveClassification,
} from "../ai/classification";
import { errorText, isSidecarUnreachable } from "../bridge/errors";
import {
  extractAndStore,
  progressWriter,
  refresher,
  type ExtractionDeps,
  type ExtractionPlan,
} from "./extraction";
import {
  buildDocumentMetaText,
  discoveredToAdditional,
  emptyExtractedFields,
  storedExpiryValue,
  type ExtractedFields,
} from "./extractedFields";
import { EMBEDDING_MODEL } from "../ai/models";
import { vectorDbPath, vectorStore } from "../bridge/sidecar";
import type { Document } from "../bridge/types";

// The archive page's "Supported files" filter.
export const uploadExtensions: readonly string[] = [
  ".pdf",
  ".png",
  ".jpg",
  ".jpeg",
  ".docx",
  ".xlsx",
  ".eml",
  ".msg",
];
// Pictures, which reach the library's text through OCR.
export const imageExtensions: readonly string[] = [
  "png",
  "jpg",
  "jpeg",
  "gif",
  "bmp",
  "webp",
  "tiff",
  "tif",
];

// Files the language model would work on; uploading one without a model asks
// whether to go on without it.
export const modelExtensions: readonly string[] = [
  "pdf",
  ...imageExtensions,
  "docx",
];

// Whether any of the paths is a file the language model would read.
export function needsChatModel(paths: readonly string[]): boolean {
  return paths.some((path) => {
    const name = path.replace(/\\/g, "/").split("/").pop() ?? "";
    const dot = name.lastIndexOf(".");
    return (
      dot >= 0 && modelExtensions.includes(name.slice(dot + 1).toLowerCase())
    );
  });
}

export interface PipelineDeps extends ExtractionDeps, ModelDeps {
  api: Pick<
    CommandGroups,
    "documentsApi" | "jobsApi" | "aiApi" | "remindersApi" | "archivesApi"
  >;
  storageRoot(): string;
}

const ARCHIVE_PLAN: ExtractionPlan = {
  start: 0.05,
  span: 0.4,
  fields: 0.5,
  logTag: "[OCR] triggerOcr failed for",
};
const INBOX_PLAN: ExtractionPlan = {
  start: 0.1,
  span: 0.45,
  fields: 0.6,
  logTag: "[inbox] pipeline failed for",
};

export const ARCHIVE_PROGRESS = {
  classify: 0.6,
  discover: 0.75,
  index: 0.9,
  reminders: 0.95,
} as const;
export const INBOX_CLASSIFY_PROGRESS = 0.8;

const ignore = () => undefined;

export interface ClassSuggestion {
  type: string;
  summary: string | undefined;
}

export interface TriggerOcrOptions {
  doc: Document;
  jobId?: string;
  archiveId: string;
  archiveName: string;
  storageRoot: string;
  sidecarPort: number;
  skipAi?: boolean;
  // The type the user chose for the file; the model then adds only its
  // summary and tags, and looks for the fields of this type.
  chosenType?: string;
  onInvalidate: () => void | Promise<void>;
  onAiUnavailable?: (documentId: string) => void;
  onSidecarMissing?: () => void;
  onClassSuggestion?: (documentId: string, suggestion: ClassSuggestion) => void;
  onClassSuggestionClear?: (documentId: string) => void;
  onRemindersChanged?: () => void;
}

// Writes the classification and, when there are any, the tags.
function classificationWriter(
  deps: PipelineDeps,
  invalidate: () => Promise<void>,
  logTag: string,
  hooks: {
    before?: SaveClassification;
    after?: (documentId: string) => void;
  } = {},
): SaveClassification {
  const { documentsApi } = deps.api;
  return async (documentId, documentType, summary, tags) => {
    await hooks.before?.(documentId, documentType, summary, tags);
    try {
      await documentsApi.updateClassification(
        documentId,
        documentType,
        summary,
      );
      if (tags.length > 0)
        await documentsApi.updateTags(documentId, JSON.stringify(tags));
      hooks.after?.(documentId);
      await invalidate();
    } catch (error) {
      deps.log(logTag, errorText(error));
    }
  };
}

async function discoverFields(
  docId: string,
  text: string,
  documentType: string,
  base: ExtractedFields,
  invalidate: () => Promise<void>,
  deps: PipelineDeps,
) {
  const { documentsApi } = deps.api;
  try {
    const found = await runFieldDiscovery(
      text,
      documentType,
      deps.activeModel(),
      deps,
    );
    const fields = { ...base, additional: discoveredToAdditional(found) };
    await documentsApi.updateFields(docId, JSON.stringify(fields));
    await invalidate();
  } catch (error) {
    deps.log("[AI] field discovery failed:", errorText(error));
    await documentsApi
      .updateFields(docId, JSON.stringify({ ...base, additional: [] }))
      .catch(ignore);
  }
}

// A suggested expiry reminder; started, not waited for.
function suggestExpiryReminder(
  archiveId: string,
  doc: Pick<Document, "id" | "filename">,
  dueDate: string,
  onRemindersChanged: (() => void) | undefined,
  deps: PipelineDeps,
) {
  if (dueDate === "") return;
  deps.api.remindersApi
    .create({
      archiveId,
      documentId: doc.id,
      reminderType: "expiry",
      title: `Expiry - ${doc.filename}`,
      dueDate,
      suggested: true,
    })
    .then(() => onRemindersChanged?.(), ignore);
}

export interface VectorRequest {
  documentId: string;
  archiveId: string;
  filename: string;
  archiveName: string;
  text: string;
  sidecarPort: number;
  pageOffsets?: number[];
  metaText?: string;
}

async function queueVectorStore(r: VectorRequest, deps: PipelineDeps) {
  const storageRoot = deps.storageRoot();
  if (storageRoot === "" || r.text.trim() === "") return;
  await deps
    .submit("vector-store", "low", () =>
      vectorStore(
        { ...r, dbPath: vectorDbPath(storageRoot), model: EMBEDDING_MODEL },
        deps.fetch,
      ),
    )
    .catch(ignore);
}

// The archive pipeline. Fails with the error of text extraction or of a
// status write; everything after the text is stored only degrades.
async function archivePipeline(
  options: TriggerOcrOptions,
  deps: PipelineDeps,
): Promise<void> {
  const { doc, jobId, archiveId, sidecarPort } = options;
  const invalidate = refresher(options.onInvalidate);
  const progress = progressWriter(deps, jobId);
  const stored = await extractAndStore(
    doc,
    options.storageRoot,
    sidecarPort,
    jobId,
    ARCHIVE_PLAN,
    invalidate,
    deps,
    (error) => {
      if (isSidecarUnreachable(error)) options.onSidecarMissing?.();
    },
  );
  if (!stored) return;

  const aiAvailable = !options.skipAi && (await isOllamaAvailable(deps.api));
  if (!aiAvailable) {
    options.onAiUnavailable?.(doc.id);
  } else {
    progress("classify", ARCHIVE_PROGRESS.classify);
    let documentType: string | undefined;
    const save = classificationWriter(
      deps,
      invalidate,
      "[AI] failed to save classification:",
      {
        before: async (id, type, summary) => {
          documentType = type;
          options.onClassSuggestion?.(id, { type, summary });
        },
        after: (id) => options.onClassSuggestionClear?.(id),
      },
    );
    const { chosenType } = options;
    await runClassification(
      doc.id,
      stored.text,
      deps.activeModel(),
      chosenType === undefined
        ? save
        : (id, _type, summary, tags) => save(id, chosenType, summary, tags),
      deps,
    );
    if (documentType !== undefined) {
      progress("discover", ARCHIVE_PROGRESS.discover);
      await discoverFields(
        doc.id,
        stored.text,
        documentType,
        stored.fields ?? emptyExtractedFields(),
        invalidate,
        deps,
      );
    }
  }

  progress("index", ARCHIVE_PROGRESS.index);
  void queueVectorStore(
    {
      documentId: doc.id,
      archiveId,
      filename: doc.filename,
      archiveName: options.archiveName,
      text: stored.text,
      sidecarPort,
      pageOffsets: stored.pageOffsets,
    },
    deps,
  );
  progress("reminders", ARCHIVE_PROGRESS.reminders);
  suggestExpiryReminder(
    archiveId,
    doc,
    stored.fields?.expiryDate?.value ?? "",
    options.onRemindersChanged,
    deps,
  );
}

export interface InboxPipelineOptions {
  doc: Document;
  sidecarPort: number;
  jobId?: string;
  onInvalidate: () => void | Promise<void>;
}

// The inbox pipeline: text, key fields, classification and summary.
async function inboxPipeline(
  options: InboxPipelineOptions,
  deps: PipelineDeps,
): Promise<void> {
  const { doc, jobId } = options;
  const invalidate = refresher(options.onInvalidate);
  const stored = await extractAndStore(
    doc,
    deps.storageRoot(),
    options.sidecarPort,
    jobId,
    INBOX_PLAN,
    invalidate,
    deps,
  );
  if (!stored || !(await isOllamaAvailable(deps.api))) return;
  progressWriter(deps, jobId)("classify", INBOX_CLASSIFY_PROGRESS);
  const save = classificationWriter(
    deps,
    invalidate,
    "[inbox] failed to save classification:",
  );
  await runClassification(doc.id, stored.text, deps.activeModel(), save, deps);
}

// The stored page offsets of a document; none when unreadable.
async function pageOffsetsOf(
  documentId: string,
  deps: PipelineDeps,
): Promise<number[] | undefined> {
  try {
    const text = await deps.api.documentsApi.getPageOffsets(documentId);
    return text === null ? undefined : (JSON.parse(text) as number[]);
  } catch {
    return undefined;
  }
}

// Vectors of a stored document: its text, page offsets and meta text. Resolves
// once they are queued; the store itself is the answer's `stored`.
async function storedDocumentVectors(
  document: Document,
  archiveId: string,
  archiveName: string,
  sidecarPort: number,
  deps: PipelineDeps,
): Promise<{ stored: Promise<void> }> {
  const pageOffsets = await pageOffsetsOf(document.id, deps);
  const stored = queueVectorStore(
    {
      documentId: document.id,
      archiveId,
      filename: document.filename,
      archiveName,
      text: document.ocrText ?? "",
      sidecarPort,
      pageOffsets,
      metaText: buildDocumentMetaText(document) || undefined,
    },
    deps,
  );
  return { stored };
}

// The pipelines and the follow-up work on stored documents, over `deps`.
export function createPipelines(deps: PipelineDeps) {
  return {
    triggerOcr: (options: TriggerOcrOptions) => archivePipeline(options, deps),
    runInboxPipeline: (options: InboxPipelineOptions) =>
      inboxPipeline(options, deps),

    // Never fails; nothing happens without a storage root or without text.
    storeDocumentVectors: (
      documentId: string,
      archiveId: string,
      filename: string,
      archiveName: string,
      text: string,
      sidecarPort: number,
      pageOffsets?: number[],
      metaText?: string,
    ): Promise<void> =>
      queueVectorStore(
        {
          documentId,
          archiveId,
          filename,
          archiveName,
          text,
          sidecarPort,
          pageOffsets,
          metaText,
        },
        deps,
      ),

    // After an inbox document is filed: its vectors and, when its fields hold
    // an expiry date, a suggested reminder. Neither is waited for.
    indexFiledDocument: async (
      document: Document,
      archiveId: string,
      archiveName: string,
      sidecarPort: number,
      onRemindersChanged?: () => void,
    ): Promise<void> => {
      if (document.ocrText)
        await storedDocumentVectors(
          document,
          archiveId,
          archiveName,
          sidecarPort,
          deps,
        );
      suggestExpiryReminder(
        archiveId,
        document,
        storedExpiryValue(document.extractedFields),
        onRemindersChanged,
        deps,
      );
    },

    // Indexes a document again after it came back from the trash. Never fails.
    // With `waitForStore`, resolves only once the vectors are stored.
    reindexDocumentVectors: async (
      documentId: string,
      sidecarPort: number,
      waitForStore = false,
    ): Promise<void> => {
      try {
        const document = await deps.api.documentsApi.get(documentId);
        const archiveId = document.archiveIds[0];
        if (!document.ocrText || archiveId === undefined) return;
        const archiveName = await deps.api.archivesApi.get(archiveId).then(
          (archive) => archive.name,
          () => "",
        );
        const { stored } = await storedDocumentVectors(
          document,
          archiveId,
          archiveName,
          sidecarPort,
          deps,
        );
        if (waitForStore) await stored;
      } catch {
        // The document stays out of the index until it is processed again.
      }
    },
  };
}

export type Pipelines = ReturnType<typeof createPipelines>;
