import { describe, expect, it } from "vitest";
import type { HybridSearchOptions, MergedHit } from "../../core/ai/retrieval";
import { testHit } from "../../core/testing/testRecords";
import {
  createSearchRunner,
  SEARCH_WAIT_MS,
  type SearchInputs,
  type SearchState,
} from "./searchRun";
import { embeddingModelInstalled } from "./useEmbeddingModel";

const hit = (id: string) => testHit(id);

// A clock whose waits end when the test says, and searches the test answers.
function harness() {
  const waits: { run: () => void; ms: number; cancelled: boolean }[] = [];
  const searches: {
    options: HybridSearchOptions;
    answer: (hits: MergedHit[]) => void;
    fail: () => void;
  }[] = [];
  const states: SearchState[] = [];
  const runner = createSearchRunner(
    {
      later: (run, ms) => {
        const wait = { run, ms, cancelled: false };
        waits.push(wait);
        return () => (wait.cancelled = true);
      },
      search: (options) =>
        new Promise((resolve, reject) =>
          searches.push({
            options,
            answer: resolve,
            fail: () => reject(new Error("x")),
          }),
        ),
    },
    (state) => states.push(state),
  );
  const endWait = () => {
    const wait = waits.filter((w) => !w.cancelled).at(-1)!;
    wait.run();
  };
  return { runner, waits, searches, states, endWait };
}

const inputs = (extra: Partial<SearchInputs> = {}): SearchInputs => ({
  query: " lease ",
  filter: {},
  storageRoot: "/lib",
  sidecarPort: 9100,
  bgeInstalled: true,
  ...extra,
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("search runs", () => {
  it.each([
    { name: "no filter", filter: {}, limit: 60 },
    { name: "a filter", filter: { fileTypes: ["pdf"] }, limit: 400 },
  ])(
    "waits 300 ms, then asks for the limit of $name",
    async ({ filter, limit }) => {
      const h = harness();
      h.runner.start(inputs({ filter }));
      expect(h.waits[0].ms).toBe(SEARCH_WAIT_MS);
      expect(h.searches).toHaveLength(0);
      expect(h.states.at(-1)).toEqual({
        hits: [],
        searching: true,
        query: "lease",
        limit,
      });
      h.endWait();
      expect(h.searches[0].options).toEqual({
        query: "lease",
        limit,
        storageRoot: "/lib",
        sidecarPort: 9100,
        bgeInstalled: true,
        priority: "high",
        label: "search-vector-search",
      });
      h.searches[0].answer([hit("d1")]);
      await settle();
      expect(h.states.at(-1)).toEqual({
        hits: [hit("d1")],
        searching: false,
        query: "lease",
        limit,
      });
    },
  );

  it("discards a run whose inputs changed while its replies were on the way", async () => {
    const h = harness();
    h.runner.start(inputs({ query: "lea" }));
    h.endWait();
    h.runner.start(inputs({ query: "lease" }));
    h.endWait();
    h.searches[1].answer([hit("new")]);
    await settle();
    h.searches[0].answer([hit("old")]);
    await settle();
    expect(h.states.at(-1)).toEqual({
      hits: [hit("new")],
      searching: false,
      query: "lease",
      limit: 60,
    });
    expect(
      h.states.some((s) => s.hits.some((x) => x.documentId === "old")),
    ).toBe(false);
  });

  it("restarts the wait on each change and sends only the last", () => {
    const h = harness();
    h.runner.start(inputs({ query: "l" }));
    h.runner.start(inputs({ query: "le" }));
    expect(h.waits[0].cancelled).toBe(true);
    h.endWait();
    expect(h.searches.map((s) => s.options.query)).toEqual(["le"]);
  });

  it("clears the list for a blank query and sends nothing", () => {
    const h = harness();
    h.runner.start(inputs({ query: "   " }));
    expect(h.waits).toHaveLength(0);
    expect(h.states).toEqual([
      { hits: [], searching: false, query: "", limit: 60 },
    ]);
  });

  it("stores an empty list when the search fails", async () => {
    const h = harness();
    h.runner.start(inputs());
    h.endWait();
    h.searches[0].fail();
    await settle();
    expect(h.states.at(-1)).toEqual({
      hits: [],
      searching: false,
      query: "lease",
      limit: 60,
    });
  });

  it("asks for a page more and keeps the hits in view until they come", async () => {
    const h = harness();
    h.runner.start(inputs());
    h.endWait();
    h.searches[0].answer([hit("d1"), hit("d2")]);
    await settle();

    h.runner.start(inputs({ pages: 2 }));
    expect(h.states.at(-1)).toEqual({
      hits: [hit("d1"), hit("d2")],
      searching: true,
      query: "lease",
      limit: 60,
    });
    h.endWait();
    expect(h.searches[1].options.limit).toBe(120);
    h.searches[1].answer([hit("d1"), hit("d2"), hit("d3")]);
    await settle();
    expect(h.states.at(-1)).toEqual({
      hits: [hit("d1"), hit("d2"), hit("d3")],
      searching: false,
      query: "lease",
      limit: 120,
    });

    // Another query starts from an empty list, whatever the pages.
    h.runner.start(inputs({ query: "deed", pages: 2 }));
    expect(h.states.at(-1)?.hits).toEqual([]);
  });
});

describe("semantic search is on", () => {
  it.each([
    {
      name: "with bge-m3:latest installed",
      answer: ["qwen3:8b", "bge-m3:latest"],
      want: true,
    },
    { name: "with bge-m3 installed", answer: ["bge-m3"], want: true },
    {
      name: "not without it",
      answer: ["qwen3:8b", "bge-m3-mini"],
      want: false,
    },
    {
      name: "not when the server fails",
      answer: new Error("refused"),
      want: false,
    },
  ])("$name", async ({ answer, want }) => {
    const installed = () =>
      answer instanceof Error
        ? Promise.reject(answer)
        : Promise.resolve(answer);
    expect(await embeddingModelInstalled(installed)).toBe(want);
  });
});
