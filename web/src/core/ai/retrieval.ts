// Keyword search merged with search by meaning. The full-text index answers
// through a command; the sidecar's vector index, when the embedding model is
// installed and a storage root is set, through the AI request queue. The two
// ranked lists are merged by reciprocal-rank fusion. The chat draws its
// sources from the same merge.
import type { CommandGroups } from "../bridge/api";
import type { AiPriority, SubmitAiRequest } from "./aiQueue";
import { EMBEDDING_MODEL } from "./models";
import { vectorDbPath, vectorSearch, type VectorHit } from "../bridge/sidecar";
import type { ShellFetch } from "../bridge/shellFetch";
import type { SearchHit } from "../bridge/types";

export const FUSION_K = 60;
export const SCOPED_KEYWORD_MIN = 60;
export const CHAT_SOURCES_DEFAULT = 10;

// A search hit the merge may have given a page and the source "semantic".
export type MergedHit = SearchHit & { page?: number };

export interface HybridSearchOptions {
  query: string;
  limit: number;
  storageRoot: string;
  sidecarPort: number;
  bgeInstalled: boolean;
  archiveId?: string;
  archiveIds?: string[];
  priority?: AiPriority;
  label?: string;
  // Told how long the keyword search took, answered or failed.
  onKeywordTime?: (ms: number) => void;
}

export interface RetrievalDeps {
  api: Pick<CommandGroups, "searchApi">;
  fetch: ShellFetch;
  submit: SubmitAiRequest;
}

const hitKey = (hit: SearchHit) =>
  hit.documentId ? `d:${hit.documentId}` : `a:${hit.archiveId}`;

const withSemantic = (sources: readonly string[]) =>
  sources.includes("semantic") ? [...sources] : [...sources, "semantic"];

const positivePage = (hit: VectorHit) =>
  typeof hit.page === "number" && hit.page > 0 ? hit.page : undefined;

// The documents found only by meaning, each once, in order of appearance.
export function vectorOnlyDocumentIds(
  keyword: readonly SearchHit[],
  vector: readonly VectorHit[],
): string[] {
  const known = new Set(keyword.map(hitKey));
  const ids: string[] = [];
  for (const hit of vector) {
    if (known.has(`d:${hit.documentId}`) || ids.includes(hit.documentId))
      continue;
    ids.push(hit.documentId);
  }
  return ids;
}

export interface FusedHit {
  hit: MergedHit;
  score: number;
}

// Reciprocal-rank fusion: a hit at rank r (from 0) of either list adds
// 1 / (60 + r) to its document's score. `fetched` holds the records of the
// documents that only the vector index found; vector hits of documents that
// are neither in the keyword list nor fetched are dropped. Best first; equal
// scores keep the order in which their documents were first met.
export function fuseRankedLists(
  keyword: readonly SearchHit[],
  vector: readonly VectorHit[],
  fetched: ReadonlyMap<string, SearchHit>,
): FusedHit[] {
  const table = new Map<string, FusedHit>();
  keyword.forEach((hit, rank) => {
    table.set(hitKey(hit), { hit: { ...hit }, score: 1 / (FUSION_K + rank) });
  });
  vector.forEach((found, rank) => {
    const amount = 1 / (FUSION_K + rank);
    const key = `d:${found.documentId}`;
    const page = positivePage(found);
    const entry = table.get(key);
    if (entry) {
      entry.score += amount;
      const kept = entry.hit.page ?? page;
      entry.hit = {
        ...entry.hit,
        matchSources: withSemantic(entry.hit.matchSources),
      };
      if (kept !== undefined) entry.hit.page = kept;
      return;
    }
    const record = fetched.get(found.documentId);
    if (!record) return;
    const hit: MergedHit = {
      ...record,
      snippet: found.excerpt ?? "",
      matchSources: withSemantic(record.matchSources),
    };
    if (page !== undefined) hit.page = page;
    table.set(key, { hit, score: amount });
  });
  return [...table.values()].sort((a, b) => b.score - a.score);
}

// Hits of the vector reply the page can use; anything else is left out.
function usableVectorHits(reply: unknown): VectorHit[] {
  if (!Array.isArray(reply)) return [];
  return reply.filter(
    (hit): hit is VectorHit =>
      hit !== null &&
      typeof hit === "object" &&
      typeof (hit as VectorHit).documentId === "string",
  );
}

async function keywordHits(
  query: string,
  options: HybridSearchOptions,
  scope: string[] | null,
  deps: RetrievalDeps,
): Promise<SearchHit[]> {
  const started = performance.now();
  try {
    const hits = await deps.api.searchApi.keyword(
      query,
      scope ? Math.max(5 * options.limit, SCOPED_KEYWORD_MIN) : options.limit,
    );
    return scope ? hits.filter((hit) => scope.includes(hit.archiveId)) : hits;
  } catch {
    return [];
  } finally {
    options.onKeywordTime?.(performance.now() - started);
  }
}

async function vectorHits(
  query: string,
  options: HybridSearchOptions,
  scope: string[] | null,
  deps: RetrievalDeps,
): Promise<VectorHit[]> {
  if (!options.bgeInstalled || !options.storageRoot) return [];
  try {
    const reply = await deps.submit(
      options.label ?? "retrieval-vector-search",
      options.priority ?? "high",
      () =>
        vectorSearch(
          {
            sidecarPort: options.sidecarPort,
            query,
            dbPath: vectorDbPath(options.storageRoot),
            model: EMBEDDING_MODEL,
            topK: options.limit,
            archiveIds: scope ?? undefined,
          },
          deps.fetch,
        ),
    );
    return usableVectorHits(reply);
  } catch {
    return [];
  }
}

async function fetchVectorOnly(
  keyword: readonly SearchHit[],
  vector: readonly VectorHit[],
  deps: RetrievalDeps,
): Promise<Map<string, SearchHit>> {
  const ids = vectorOnlyDocumentIds(keyword, vector);
  const fetched = new Map<string, SearchHit>();
  if (ids.length === 0) return fetched;
  try {
    for (const hit of await deps.api.searchApi.hitsByIds(ids))
      if (hit.documentId && !fetched.has(hit.documentId))
        fetched.set(hit.documentId, hit);
  } catch {
    // Hits found only by meaning cannot enter without their records.
  }
  return fetched;
}

// Never rejects: every failure inside gives a shorter or empty list.
export async function hybridSearch(
  options: HybridSearchOptions,
  deps: RetrievalDeps,
): Promise<MergedHit[]> {
  const query = options.query.trim();
  if (query === "") return [];
  const scope =
    options.archiveIds && options.archiveIds.length > 0
      ? options.archiveIds
      : options.archiveId
        ? [options.archiveId]
        : null;
  // Neither waits for the other: the keyword hits are not held back behind
  // the sidecar's queue, nor the vector search behind the full-text index.
  const [keyword, vector] = await Promise.all([
    keywordHits(query, options, scope, deps),
    vectorHits(query, options, scope, deps),
  ]);
  if (vector.length === 0) return keyword.slice(0, options.limit);
  try {
    const fetched = await fetchVectorOnly(keyword, vector, deps);
    return fuseRankedLists(keyword, vector, fetched)
      .slice(0, options.limit)
      .map((fused) => fused.hit);
  } catch {
    return keyword.slice(0, options.limit);
  }
}

export interface ChatSourceCandidate {
  sourceId: string;
  documentId: string;
  archiveId: string;
  filename: string;
  archiveName: string;
  excerpt: string;
  score: number;
  page?: number;
}

// Bernstein's djb2 with XOR, over UTF-16 code units, kept to 32 bits.
export function excerptHash(text: string): string {
  let value = 5381;
  for (let i = 0; i < text.length; i += 1)
    value = (Math.imul(value, 33) ^ text.charCodeAt(i)) >>> 0;
  return value.toString(16);
}

const MARKS = /[\uE000\uE001]/g;

// The best document passages for a chat question, archive hits left out.
export async function retrieveChatSources(
  options: Omit<HybridSearchOptions, "limit"> & { limit?: number },
  deps: RetrievalDeps,
): Promise<ChatSourceCandidate[]> {
  const n = options.limit ?? CHAT_SOURCES_DEFAULT;
  const hits = await hybridSearch(
    { ...options, limit: Math.max(6 * n, 60) },
    deps,
  );
  return hits
    .filter((hit): hit is MergedHit & { documentId: string } =>
      Boolean(hit.documentId),
    )
    .slice(0, n)
    .map((hit) => {
      const excerpt = hit.snippet.replace(MARKS, "");
      const source: ChatSourceCandidate = {
        sourceId: `${hit.documentId}:${excerptHash(excerpt)}`,
        documentId: hit.documentId,
        archiveId: hit.archiveId,
        filename: hit.documentFilename ?? "Document",
        archiveName: hit.archiveName,
        excerpt,
        score: hit.score,
      };
      if (hit.page !== undefined) source.page = hit.page;
      return source;
    });
}
