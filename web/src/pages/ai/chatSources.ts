// The passages an answer may cite, and the reading of which ones it did:
// the model ends its answer with a line "CITED: [n, ...]" naming the
// numbered excerpts of its prompt.
import type { ChatSourceCandidate } from "../../core/ai/retrieval";
import type { Json } from "../../core/bridge/types";

// Stored with the assistant message as its `sources`.
export interface ChatSource {
  sourceId: string;
  documentId: string;
  archiveId: string;
  filename: string;
  archiveName: string;
  relevanceScore: number;
  excerpt: string;
  page?: number;
}

export function toChatSource(candidate: ChatSourceCandidate): ChatSource {
  const source: ChatSource = {
    sourceId: candidate.sourceId || candidate.documentId,
    documentId: candidate.documentId,
    archiveId: candidate.archiveId,
    filename: candidate.filename,
    archiveName: candidate.archiveName,
    relevanceScore: candidate.score,
    excerpt: candidate.excerpt,
  };
  if (candidate.page !== undefined && candidate.page > 0)
    source.page = candidate.page;
  return source;
}

const CITED_LINE = /(?:^|\n)[ \t]*CITED:[ \t]*\[([^\]\n]*)\]\s*$/;

// The numbers of the closing CITED line, positive whole numbers only; none
// without such a line.
export function citedNumbers(raw: string): number[] {
  const match = CITED_LINE.exec(raw);
  if (!match) return [];
  return match[1]
    .split(",")
    .map((element) => Number.parseInt(element.trim(), 10))
    .filter((n) => Number.isInteger(n) && n > 0);
}

// Number n is the n-th source; each source once, in order of first
// citation, the more relevant of two with the same id kept.
export function citedSources(
  numbers: readonly number[],
  sources: readonly ChatSource[],
): ChatSource[] {
  const chosen = new Map<string, ChatSource>();
  for (const n of numbers) {
    const source = sources[n - 1];
    if (!source) continue;
    const earlier = chosen.get(source.sourceId);
    if (!earlier || source.relevanceScore > earlier.relevanceScore)
      chosen.set(source.sourceId, source);
  }
  return [...chosen.values()];
}

// The text shown of a raw answer, also while it streams: no reasoning
// block, no CITED line.
export function cleanAnswer(raw: string): string {
  let text = raw.replace(/<think>[\s\S]*?<\/think>/gi, "");
  const open = text.search(/<think>/i);
  if (open >= 0) text = text.slice(0, open);
  if (text.endsWith("<")) text = text.slice(0, -1);
  text = text.trimStart();
  const cited = text.lastIndexOf("CITED:");
  if (cited >= 0) text = text.slice(0, cited).trimEnd();
  return text;
}

// An answer's `sources` as the chat store keeps them: the cited sources and,
// for an answer cut short, one more item that holds the failure and names no
// document, so that readers of the sources pass over it. Absent when there is
// neither.
export function storedSources(
  sources: readonly ChatSource[] | undefined,
  cutShort: string | undefined,
): Json[] | undefined {
  const items: Json[] = (sources ?? []).map(({ page, ...rest }) =>
    page === undefined ? { ...rest } : { ...rest, page },
  );
  if (cutShort !== undefined) items.push({ cutShort });
  return items.length > 0 ? items : undefined;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

// The failure kept with an answer that was cut short, if it was.
export function readStoredCutShort(stored: Json): string | undefined {
  if (!Array.isArray(stored)) return undefined;
  const mark = stored.find(
    (item) => isRecord(item) && typeof item.cutShort === "string",
  );
  return isRecord(mark) ? String(mark.cutShort) : undefined;
}

// The sources stored with a message, those that name their document.
export function readStoredSources(stored: Json): ChatSource[] {
  if (!Array.isArray(stored)) return [];
  return stored.flatMap((item): ChatSource[] => {
    if (!isRecord(item) || typeof item.documentId !== "string") return [];
    const text = (value: unknown) => (typeof value === "string" ? value : "");
    const source: ChatSource = {
      sourceId: text(item.sourceId) || item.documentId,
      documentId: item.documentId,
      archiveId: text(item.archiveId),
      filename: text(item.filename),
      archiveName: text(item.archiveName),
      relevanceScore:
        typeof item.relevanceScore === "number" ? item.relevanceScore : 0,
      excerpt: text(item.excerpt),
    };
    if (typeof item.page === "number" && item.page > 0) source.page = item.page;
    return [source];
  });
}
