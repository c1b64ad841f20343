import { beforeEach, describe, expect, it } from "vitest";
import { createCommandGroups } from "../bridge/api";
import { createAiRequestQueue, type AiPriority } from "./aiQueue";
import {
  excerptHash,
  fuseRankedLists,
  hybridSearch,
  retrieveChatSources,
  vectorOnlyDocumentIds,
  type HybridSearchOptions,
} from "./retrieval";
import type { VectorHit } from "../bridge/sidecar";
import { appStore } from "../stores/appStore";
import { fakeServices, json, type FakeRoute } from "../testing/fakeFetch";
import { fakeProgram, type FakeAnswer } from "../testing/fakeInvoke";
import type { SearchHit } from "../bridge/types";
import { testHit } from "../testing/testRecords";

const hit = (documentId: string | null, extra: Partial<SearchHit> = {}) =>
  testHit(documentId, {
    snippet: `about \uE000${documentId ?? "ana"}\uE001`,
    score: 1.5,
    ...extra,
  });

const vec = (
  documentId: string,
  page?: number,
  excerpt = `passage of ${documentId}`,
): VectorHit => ({
  documentId,
  excerpt,
  page,
});

describe("reciprocal-rank fusion", () => {
  it("puts a document first in both lists before one first in only one", () => {
    const fused = fuseRankedLists(
      [hit("k"), hit("both")],
      [vec("both"), vec("v")],
      new Map([["v", hit("v")]]),
    );
    // "both" is second of the keywords here, so it scores 1/61 + 1/60.
    expect(fused.map((f) => f.hit.documentId)).toEqual(["both", "k", "v"]);
    expect(fused[0].score).toBeCloseTo(1 / 61 + 1 / 60);
    const twice = fuseRankedLists([hit("x"), hit("k")], [vec("x")], new Map());
    expect(twice[0].score).toBeCloseTo(2 / 60);
    expect(twice.map((f) => f.hit.documentId)).toEqual(["x", "k"]);
  });

  it("adds three passages of a document found only by meaning", () => {
    const fused = fuseRankedLists(
      [hit("k1"), hit("k2")],
      [vec("v", 0, "first"), vec("v", 4, "second"), vec("v", 7, "third")],
      new Map([["v", hit("v", { score: 0 })]]),
    );
    expect(fused[0].hit).toMatchObject({
      documentId: "v",
      snippet: "first",
      page: 4,
      matchSources: ["ocr", "semantic"],
      score: 0,
    });
    expect(fused[0].score).toBeCloseTo(1 / 60 + 1 / 61 + 1 / 62);
    expect(fused.map((f) => f.hit.documentId)).toEqual(["v", "k1", "k2"]);
  });

  it.each([
    { name: "page 3", page: 3, want: 3 },
    { name: "page 0", page: 0, want: undefined },
    { name: "no page", page: undefined, want: undefined },
  ])("a keyword hit found by meaning on $name", ({ page, want }) => {
    const [fused] = fuseRankedLists([hit("k")], [vec("k", page)], new Map());
    expect(fused.hit.page).toBe(want);
    expect(fused.hit.matchSources).toEqual(["ocr", "semantic"]);
  });

  it("keeps a keyword hit's own page and names semantic once", () => {
    const [fused] = fuseRankedLists(
      [hit("k", { matchSources: ["filename", "semantic"] })],
      [vec("k", 5), vec("k", 6)],
      new Map(),
    );
    expect(fused.hit.matchSources).toEqual(["filename", "semantic"]);
    expect(fused.hit.page).toBe(5);
  });

  it("lets a later keyword hit of the same key replace the earlier in its place", () => {
    const fused = fuseRankedLists(
      [
        hit("d", { archiveName: "first" }),
        hit(null),
        hit("d", { archiveName: "second" }),
      ],
      [],
      new Map(),
    );
    expect(fused.map((f) => [f.hit.archiveName, f.score])).toEqual([
      ["Ana Li", 1 / 61],
      ["second", 1 / 62],
    ]);
  });

  it("drops vector hits of documents it has no record of", () => {
    const fused = fuseRankedLists([hit("k")], [vec("gone")], new Map());
    expect(fused.map((f) => f.hit.documentId)).toEqual(["k"]);
  });

  it("keeps equal scores in the order first met", () => {
    const fused = fuseRankedLists(
      [hit("a"), hit("b")],
      [vec("b"), vec("a")],
      new Map(),
    );
    expect(fused[0].score).toBeCloseTo(fused[1].score);
    expect(fused.map((f) => f.hit.documentId)).toEqual(["a", "b"]);
  });

  it("does not change the hits it was given", () => {
    const keyword = [hit("k")];
    fuseRankedLists(keyword, [vec("k", 2)], new Map());
    expect(keyword[0]).toEqual(hit("k"));
  });

  it("asks once for each document found only by meaning", () => {
    expect(
      vectorOnlyDocumentIds(
        [hit("k"), hit(null)],
        [vec("v"), vec("k"), vec("w"), vec("v")],
      ),
    ).toEqual(["v", "w"]);
  });
});

describe("excerptHash", () => {
  it.each([
    { text: "", want: "1505" },
    { text: "abc", want: "b873285" },
    { text: "é漢", want: excerptHashByHand("é漢") },
  ])("of '$text'", ({ text, want }) => {
    expect(excerptHash(text)).toBe(want);
  });
});

// The same hash with BigInt, as a check on the 32-bit arithmetic.
function excerptHashByHand(text: string): string {
  let value = 5381n;
  for (const c of text)
    value = ((value * 33n) ^ BigInt(c.charCodeAt(0))) & 0xffffffffn;
  return value.toString(16);
}

function setUp(
  answers: Record<string, FakeAnswer>,
  routes: Record<string, FakeRoute> = {},
) {
  const program = fakeProgram(answers);
  const services = fakeServices(routes);
  const queue = createAiRequestQueue();
  const submitted: { label: string; priority: AiPriority }[] = [];
  const deps = {
    api: createCommandGroups(program.invoke),
    fetch: services.fetch,
    submit: <T>(label: string, priority: AiPriority, run: () => Promise<T>) => {
      submitted.push({ label, priority });
      return queue.submit(label, priority, run);
    },
  };
  return { program, services, submitted, deps };
}

const options = (
  extra: Partial<HybridSearchOptions> = {},
): HybridSearchOptions => ({
  query: "  passport ",
  limit: 10,
  storageRoot: "/lib",
  sidecarPort: 9100,
  bgeInstalled: true,
  ...extra,
});

beforeEach(() =>
  appStore.getState().setOllamaBaseUrl("http://127.0.0.1:11434"),
);

describe("hybridSearch", () => {
  it("merges keyword and vector hits and fetches the vector-only ones once", async () => {
    const s = setUp(
      {
        keyword_search: { value: [hit("k"), hit(null), hit("both")] },
        search_hits_by_ids: { value: [hit("v", { archiveId: "a2" })] },
      },
      { "POST /vector/search": () => json([vec("both", 2), vec("v")]) },
    );
    const hits = await hybridSearch(options(), s.deps);
    // The archive hit and "v" tie at 1/61; the archive hit was met first.
    expect(hits.map((h) => h.documentId ?? h.archiveId)).toEqual([
      "both",
      "k",
      "a1",
      "v",
    ]);
    expect(hits[0].page).toBe(2);
    expect(s.program.argsOf("keyword_search")).toEqual([
      { query: "passport", limit: 10 },
    ]);
    expect(s.program.argsOf("search_hits_by_ids")).toEqual([{ ids: ["v"] }]);
    expect(s.services.requests[0].body).toEqual({
      query: "passport",
      db_path: "/lib/.vectors",
      model: "bge-m3",
      top_k: 10,
      ollama_url: "http://127.0.0.1:11434",
    });
    expect(s.submitted).toEqual([
      { label: "retrieval-vector-search", priority: "high" },
    ]);
  });

  it("scopes both searches to the archives asked for", async () => {
    const s = setUp(
      {
        keyword_search: {
          value: [
            hit("in"),
            hit("out", { archiveId: "a9" }),
            hit("in2", { archiveId: "a2" }),
          ],
        },
      },
      { "POST /vector/search": () => json([]) },
    );
    const hits = await hybridSearch(
      options({
        archiveIds: ["a1", "a2"],
        archiveId: "a7",
        limit: 20,
        label: "chat-vector-search",
      }),
      s.deps,
    );
    expect(hits.map((h) => h.documentId)).toEqual(["in", "in2"]);
    expect(s.program.argsOf("keyword_search")[0].limit).toBe(100);
    expect(s.services.requests[0].body).toMatchObject({
      archive_ids: ["a1", "a2"],
    });
    expect(s.submitted[0].label).toBe("chat-vector-search");
  });

  it("asks the vector index without waiting for the keyword hits", async () => {
    let vectorAsked = () => {};
    const asked = new Promise<void>((resolve) => (vectorAsked = resolve));
    const s = setUp(
      // The keyword answer comes only once the vector search was sent.
      { keyword_search: () => asked.then(() => [hit("k")]) },
      {
        "POST /vector/search": () => {
          vectorAsked();
          return json([vec("k")]);
        },
      },
    );
    const hits = await hybridSearch(options(), s.deps);
    expect(hits.map((h) => h.documentId)).toEqual(["k"]);
    expect(hits[0].matchSources).toContain("semantic");
  });

  it("scopes to a single archive with a keyword limit of at least 60", async () => {
    const s = setUp(
      { keyword_search: { value: [] } },
      { "POST /vector/search": () => json([]) },
    );
    await hybridSearch(
      options({ archiveId: "a7", archiveIds: [], limit: 4 }),
      s.deps,
    );
    expect(s.program.argsOf("keyword_search")[0].limit).toBe(60);
    expect(s.services.requests[0].body).toMatchObject({ archive_ids: ["a7"] });
  });

  it.each([
    { name: "the embedding model is missing", extra: { bgeInstalled: false } },
    { name: "there is no storage root", extra: { storageRoot: "" } },
  ])("searches by keyword only when $name", async ({ extra }) => {
    const s = setUp({
      keyword_search: { value: [hit("a"), hit("b"), hit("c")] },
    });
    const hits = await hybridSearch(options({ ...extra, limit: 2 }), s.deps);
    expect(hits.map((h) => h.documentId)).toEqual(["a", "b"]);
    expect(s.services.requests).toEqual([]);
  });

  it.each<{
    name: string;
    vector: FakeRoute;
    byIds: FakeAnswer;
    want: (string | null)[];
  }>([
    {
      name: "a failing vector search",
      vector: () => json({ error: "no index" }, 500),
      byIds: { value: [] },
      want: ["k"],
    },
    {
      name: "a vector reply that is no list",
      vector: () => json({ hits: [] }),
      byIds: { value: [] },
      want: ["k"],
    },
    {
      name: "a failing lookup of vector-only hits",
      vector: () => json([vec("v"), vec("k")]),
      byIds: { error: "database is locked" },
      want: ["k"],
    },
  ])("falls back after $name", async ({ vector, byIds, want }) => {
    const s = setUp(
      { keyword_search: { value: [hit("k")] }, search_hits_by_ids: byIds },
      { "POST /vector/search": vector },
    );
    const hits = await hybridSearch(options(), s.deps);
    expect(hits.map((h) => h.documentId)).toEqual(want);
  });

  it("shows vector hits when the keyword search fails", async () => {
    const s = setUp(
      {
        keyword_search: { error: "fts5: syntax error" },
        search_hits_by_ids: { value: [hit("v")] },
      },
      { "POST /vector/search": () => json([vec("v", 1)]) },
    );
    const hits = await hybridSearch(options(), s.deps);
    expect(hits).toEqual([
      {
        ...hit("v"),
        snippet: "passage of v",
        page: 1,
        matchSources: ["ocr", "semantic"],
      },
    ]);
  });

  it.each([
    { name: "answered", answer: { value: [hit("k")] } },
    { name: "failed", answer: { error: "fts5: syntax error" } },
  ])("reports the keyword search's time when it $name", async ({ answer }) => {
    const s = setUp({ keyword_search: answer });
    const times: number[] = [];
    await hybridSearch(
      options({ bgeInstalled: false, onKeywordTime: (ms) => times.push(ms) }),
      s.deps,
    );
    expect(times).toHaveLength(1);
    expect(times[0]).toBeGreaterThanOrEqual(0);
  });

  it("answers nothing for a blank query and sends nothing", async () => {
    const s = setUp({});
    expect(await hybridSearch(options({ query: "   " }), s.deps)).toEqual([]);
    expect(s.program.calls).toEqual([]);
    expect(s.services.requests).toEqual([]);
  });
});

describe("retrieveChatSources", () => {
  it("asks for 60 hits and answers at most 10 document sources", async () => {
    const keyword = [
      hit(null),
      ...Array.from({ length: 14 }, (_, i) => hit(`d${i}`)),
    ];
    const s = setUp({ keyword_search: { value: keyword } });
    const sources = await retrieveChatSources(
      { ...options({ bgeInstalled: false }), limit: undefined },
      s.deps,
    );
    expect(s.program.argsOf("keyword_search")[0].limit).toBe(60);
    expect(sources).toHaveLength(10);
    expect(sources[0]).toEqual({
      sourceId: `d0:${excerptHash("about d0")}`,
      documentId: "d0",
      archiveId: "a1",
      filename: "d0.pdf",
      archiveName: "Ana Li",
      excerpt: "about d0",
      score: 1.5,
    });
  });

  it("names a source without file name 'Document' and keeps its page", async () => {
    const s = setUp(
      {
        keyword_search: {
          value: [hit("k", { documentFilename: null, snippet: "" })],
        },
      },
      { "POST /vector/search": () => json([vec("k", 3)]) },
    );
    const [source] = await retrieveChatSources(
      { ...options(), limit: 2 },
      s.deps,
    );
    expect(source).toMatchObject({
      filename: "Document",
      page: 3,
      sourceId: "k:1505",
    });
    expect(s.program.argsOf("keyword_search")[0].limit).toBe(60);
    expect(s.services.requests[0].body).toMatchObject({ top_k: 60 });
  });
});
