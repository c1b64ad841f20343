// Text extraction and key fields, the first steps of both pipelines: the
// document's text by parsing or OCR through the sidecar (with page progress
// while OCR runs), its key fields from the sidecar's extraction, and their
// storage. Each step writes the job's stage and progress when there is a job.
import type { CommandGroups } from "../bridge/api";
import { errorText } from "../bridge/errors";
import { isUnreachable } from "../bridge/transport";
import {
  normalizeExtractedFields,
  type ExtractedFields,
} from "./extractedFields";
import { extractFields, ocrProgress } from "../bridge/sidecar";
import type { ShellFetch } from "../bridge/shellFetch";
import type { PageProgress } from "../stores/ocrProgressStore";
import type { Document } from "../bridge/types";
import { markedWhenCut } from "./cutText";

// Text by parsing, text by OCR; any other type is not processed.
export const parseKinds: readonly string[] = ["docx", "xlsx", "eml", "msg"];
export const ocrKinds: readonly string[] = ["pdf", "image"];

export const OCR_POLL_MS = 1200;

export interface ExtractionDeps {
  api: Pick<CommandGroups, "documentsApi" | "jobsApi">;
  fetch: ShellFetch;
  activeModel(): string;
  pages: {
    set(documentId: string, progress: PageProgress): void;
    clear(documentId: string): void;
  };
  // Runs `tick` every `ms` milliseconds until the answer is called.
  every(ms: number, tick: () => void): () => void;
  log(...parts: unknown[]): void;
}

// Where the progress of the extraction steps lies in each pipeline.
export interface ExtractionPlan {
  start: number; // text extraction begins
  span: number; // OCR pages fill start .. start + span
  fields: number; // key-field extraction
  logTag: string;
}

const ignore = () => undefined;

// Progress writes are started, never waited for, and may fail unseen.
// The last progress write of each job. A job's writes go one after another,
// and its final status waits for them (see `progressWritten`): sent together,
// the program could store them in any order, and a progress stored after the
// final status would mark a finished job running again, for good.
const lastWrites = new Map<string, Promise<void>>();

// Writes a job's stage and progress; the answer settles once the write (and
// every earlier one of the job) is done, and never fails.
export function progressWriter(
  deps: ExtractionDeps,
  jobId: string | undefined,
) {
  return (stage: string, progress: number): Promise<void> => {
    if (!jobId) return Promise.resolve();
    const send = () =>
      deps.api.jobsApi.update(jobId, { status: "running", stage, progress });
    const earlier = lastWrites.get(jobId);
    const write = (earlier ? earlier.then(send) : send()).then(ignore, ignore);
    lastWrites.set(jobId, write);
    void write.then(() => {
      if (lastWrites.get(jobId) === write) lastWrites.delete(jobId);
    });
    return write;
  };
}

// Settles once every progress write of the job sent so far is done.
export function progressWritten(jobId: string): Promise<void> {
  return lastWrites.get(jobId) ?? Promise.resolve();
}

type Progress = ReturnType<typeof progressWriter>;

// A caller's refresh never fails the processing.
export const refresher = (onInvalidate: () => void | Promise<void>) => () =>
  Promise.resolve().then(onInvalidate).catch(ignore);

export interface Extracted {
  text: string;
  pageOffsets: number[];
}

async function extractText(
  doc: Document,
  storageRoot: string,
  sidecarPort: number,
  jobId: string | undefined,
  plan: ExtractionPlan,
  progress: Progress,
  deps: ExtractionDeps,
): Promise<Extracted> {
  const path = `${storageRoot}/${doc.relativePath}`;
  const { documentsApi } = deps.api;
  if (parseKinds.includes(doc.fileType)) {
    const parsed = await documentsApi.parseFile(
      path,
      doc.fileType,
      sidecarPort,
    );
    return {
      text: markedWhenCut(parsed.text, parsed.metadata),
      pageOffsets: [],
    };
  }
  let polling = true;
  const stopPoll = jobId
    ? deps.every(OCR_POLL_MS, () => {
        void ocrProgress(sidecarPort, jobId, deps.fetch).then((at) => {
          if (!at || !polling) return;
          deps.pages.set(doc.id, at);
          progress(
            "extract_text",
            plan.start + (plan.span * at.page) / at.total,
          );
        });
      })
    : ignore;
  try {
    const ocr = await documentsApi.processOcr(path, sidecarPort, jobId);
    return { text: ocr.text, pageOffsets: ocr.page_offsets ?? [] };
  } finally {
    polling = false;
    stopPoll();
    deps.pages.clear(doc.id);
  }
}

export interface KeyFields {
  fields?: ExtractedFields;
  tokenizedText?: string;
}

// The sidecar's key fields; a failure leaves the document without them.
async function extractKeyFields(
  text: string,
  sidecarPort: number,
  deps: ExtractionDeps,
): Promise<KeyFields> {
  try {
    const reply = await extractFields(
      text,
      sidecarPort,
      deps.activeModel(),
      deps.fetch,
    );
    const tokenized = (reply as { tokenized_text?: unknown }).tokenized_text;
    return {
      fields: normalizeExtractedFields(reply),
      tokenizedText: typeof tokenized === "string" ? tokenized : undefined,
    };
  } catch (error) {
    deps.log("[OCR] key-field extraction failed:", errorText(error));
    return {};
  }
}

export interface Stored extends Extracted, KeyFields {}

// Text extraction, key fields and their storage, shared by both pipelines.
// Answers null for a file type that is not processed (marked "skipped").
// A failure marks the document "failed" and is rethrown; one where the program
// never answered leaves the document to the program.
export async function extractAndStore(
  doc: Document,
  storageRoot: string,
  sidecarPort: number,
  jobId: string | undefined,
  plan: ExtractionPlan,
  invalidate: () => Promise<void>,
  deps: ExtractionDeps,
  onFailure: (error: unknown) => void = ignore,
): Promise<Stored | null> {
  const { documentsApi } = deps.api;
  const progress = progressWriter(deps, jobId);
  if (!parseKinds.includes(doc.fileType) && !ocrKinds.includes(doc.fileType)) {
    await documentsApi.updateOcrStatus({ id: doc.id, status: "skipped" });
    await invalidate();
    return null;
  }
  try {
    await documentsApi.updateOcrStatus({ id: doc.id, status: "processing" });
    await invalidate();
    progress("extract_text", plan.start);
    const extracted = await extractText(
      doc,
      storageRoot,
      sidecarPort,
      jobId,
      plan,
      progress,
      deps,
    );
    progress("extract_fields", plan.fields);
    const keyFields = await extractKeyFields(extracted.text, sidecarPort, deps);
    await documentsApi.updateOcrStatus({
      id: doc.id,
      status: "done",
      text: extracted.text,
      fields: keyFields.fields && JSON.stringify(keyFields.fields),
      tokenizedText: keyFields.tokenizedText,
      pageOffsets:
        extracted.pageOffsets.length > 0
          ? JSON.stringify(extracted.pageOffsets)
          : undefined,
    });
    await invalidate();
    return { ...extracted, ...keyFields };
  } catch (error) {
    deps.log(plan.logTag, doc.filename, errorText(error));
    // The program never answered (the page is being reloaded or closed, or
    // lost the program): the work may still be running there, so the document
    // stays as its job does, and the program fails both together once no page
    // renews the job.
    if (isUnreachable(error)) throw error;
    await documentsApi
      .updateOcrStatus({ id: doc.id, status: "failed" })
      .catch(ignore);
    await invalidate();
    onFailure(error);
    throw error;
  }
}
