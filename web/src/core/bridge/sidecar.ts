// The page's own requests to the sidecar on the loopback interface: health,
// key-field extraction, the vector index and OCR progress. They go through the
// shell's fetch, which adds the sidecar's token.
import { shellFetch } from "./commands";
import type { ShellFetch } from "./shellFetch";
import { aiStore } from "../stores/aiStore";
import { appStore } from "../stores/appStore";

export const HEALTH_TIMEOUT_MS = 3000;

export function sidecarBase(port: number): string {
  return `http://127.0.0.1:${port}`;
}

// The vector index lives in ".vectors" under the storage root.
export function vectorDbPath(storageRoot: string): string {
  return `${storageRoot}/.vectors`;
}

function postJson(
  fetcher: ShellFetch,
  url: string,
  body: Record<string, unknown>,
) {
  return fetcher(url, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify(body),
  });
}

const modelServer = () => appStore.getState().ollamaBaseUrl;

export interface SidecarHealth {
  ok: boolean;
  ocrReady: boolean;
  // False only when the sidecar says poppler lacks the CMaps that Chinese,
  // Japanese and Korean PDFs need when their fonts are not embedded.
  cjkPdfReady: boolean;
}

const down: SidecarHealth = { ok: false, ocrReady: false, cjkPdfReady: true };

// GET /health within three seconds: up on an OK status, and OCR ready when
// the reply says so; any failure is down.
export async function sidecarHealth(
  port: number,
  fetcher: ShellFetch = shellFetch,
): Promise<SidecarHealth> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), HEALTH_TIMEOUT_MS);
  try {
    const response = await fetcher(`${sidecarBase(port)}/health`, {
      signal: abort.signal,
      timeoutMs: HEALTH_TIMEOUT_MS,
    });
    if (!response.ok) {
      await response.body?.cancel();
      return down;
    }
    const reply: unknown = await response.json().catch(() => null);
    const field = (key: string): unknown =>
      reply !== null && typeof reply === "object"
        ? (reply as Record<string, unknown>)[key]
        : undefined;
    return {
      ok: true,
      ocrReady: field("ocr_ready") === true,
      cjkPdfReady: field("cjk_pdf_ready") !== false,
    };
  } catch {
    return down;
  } finally {
    clearTimeout(timer);
  }
}

export async function sidecarHealthy(
  port: number,
  fetcher: ShellFetch = shellFetch,
): Promise<boolean> {
  return (await sidecarHealth(port, fetcher)).ok;
}

export interface ExtractedEntry {
  value: string;
  confidence: number;
  needs_review?: boolean;
  needsReview?: boolean;
}

export interface ExtractReply {
  names?: ExtractedEntry[];
  emails?: ExtractedEntry[];
  phones?: ExtractedEntry[];
  addresses?: ExtractedEntry[];
  dates?: ExtractedEntry[];
  amounts?: ExtractedEntry[];
  id_numbers?: ExtractedEntry[];
  idNumbers?: ExtractedEntry[];
  expiry_date?: ExtractedEntry | null;
  issuing_authority?: ExtractedEntry | null;
  tokenized_text?: string;
}

export async function extractFields(
  text: string,
  sidecarPort: number,
  model: string = aiStore.getState().activeModel,
  fetcher: ShellFetch = shellFetch,
): Promise<ExtractReply> {
  const response = await postJson(
    fetcher,
    `${sidecarBase(sidecarPort)}/extract`,
    {
      text,
      model,
      ollama_url: modelServer(),
    },
  );
  if (!response.ok) throw new Error(`Extraction failed: ${response.status}`);
  return (await response.json()) as ExtractReply;
}

export interface VectorStoreRequest {
  sidecarPort: number;
  documentId: string;
  archiveId: string;
  filename: string;
  archiveName: string;
  text: string;
  dbPath: string;
  model: string;
  pageOffsets?: number[];
  metaText?: string;
}

export async function vectorStore(
  r: VectorStoreRequest,
  fetcher: ShellFetch = shellFetch,
) {
  const body: Record<string, unknown> = {
    document_id: r.documentId,
    archive_id: r.archiveId,
    filename: r.filename,
    archive_name: r.archiveName,
    text: r.text,
    db_path: r.dbPath,
    model: r.model,
    ollama_url: modelServer(),
  };
  if (r.pageOffsets && r.pageOffsets.length > 0)
    body.page_offsets = r.pageOffsets;
  if (r.metaText) body.meta_text = r.metaText;
  const response = await postJson(
    fetcher,
    `${sidecarBase(r.sidecarPort)}/vector/store`,
    body,
  );
  await response.body?.cancel();
  if (!response.ok) throw new Error(`vector/store ${response.status}`);
}

export interface VectorSearchRequest {
  sidecarPort: number;
  query: string;
  dbPath: string;
  model: string;
  topK: number;
  archiveId?: string;
  archiveIds?: string[];
}

export interface VectorHit {
  documentId: string;
  excerpt: string;
  page?: number | null;
}

export async function vectorSearch(
  r: VectorSearchRequest,
  fetcher: ShellFetch = shellFetch,
): Promise<VectorHit[]> {
  const body: Record<string, unknown> = {
    query: r.query,
    db_path: r.dbPath,
    model: r.model,
    top_k: r.topK,
    ollama_url: modelServer(),
  };
  if (r.archiveIds && r.archiveIds.length > 0) body.archive_ids = r.archiveIds;
  else if (r.archiveId) body.archive_id = r.archiveId;
  const response = await postJson(
    fetcher,
    `${sidecarBase(r.sidecarPort)}/vector/search`,
    body,
  );
  if (!response.ok) throw new Error(`vector/search ${response.status}`);
  return (await response.json()) as VectorHit[];
}

// Removing a document from the index never fails the caller.
export async function vectorDelete(
  sidecarPort: number,
  documentId: string,
  dbPath: string,
  fetcher: ShellFetch = shellFetch,
): Promise<void> {
  try {
    const response = await postJson(
      fetcher,
      `${sidecarBase(sidecarPort)}/vector/delete`,
      {
        document_id: documentId,
        db_path: dbPath,
      },
    );
    await response.body?.cancel();
  } catch {
    // The index may lag; the next store or purge sets it right.
  }
}

export interface OcrProgress {
  page: number;
  total: number;
}

export async function ocrProgress(
  sidecarPort: number,
  jobId: string,
  fetcher: ShellFetch = shellFetch,
): Promise<OcrProgress | null> {
  try {
    const response = await fetcher(
      `${sidecarBase(sidecarPort)}/ocr/progress/${jobId}`,
    );
    if (!response.ok) return null;
    const reply = (await response.json()) as OcrProgress;
    return reply.total > 0 ? reply : null;
  } catch {
    return null;
  }
}
