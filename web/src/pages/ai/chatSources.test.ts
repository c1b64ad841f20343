import { describe, expect, it } from "vitest";
import {
  citedNumbers,
  citedSources,
  cleanAnswer,
  readStoredSources,
  readStoredCutShort,
  storedSources,
  toChatSource,
  type ChatSource,
} from "./chatSources";

describe("cleaning an answer", () => {
  it.each([
    {
      name: "plain",
      raw: "  The rent is 1,250 EUR.",
      want: "The rent is 1,250 EUR.",
    },
    {
      name: "a closed think block",
      raw: "<think>rent? look at [1]</think>\n\nThe rent is due monthly.\nCITED: [1]",
      want: "The rent is due monthly.",
    },
    {
      name: "think blocks in any case, shortest match",
      raw: "<THINK>a</Think>One <think>b</think>two",
      want: "One two",
    },
    {
      name: "an unclosed think block",
      raw: "Start <think>still reasoning",
      want: "Start ",
    },
    { name: "a half-streamed tag", raw: "The answer<", want: "The answer" },
    {
      name: "CITED in the middle cuts there",
      raw: "First part CITED: [1] then more text",
      want: "First part",
    },
    {
      name: "the last CITED is where it cuts",
      raw: "Says CITED: once.\nCITED: [2]",
      want: "Says CITED: once.",
    },
  ])("$name", ({ raw, want }) => {
    expect(cleanAnswer(raw)).toBe(want);
  });
});

describe("reading the CITED line", () => {
  it.each([
    { raw: "Answer.\nCITED: [1]", want: [1] },
    { raw: "Answer.\nCITED: [1]   \n\n  ", want: [1] },
    { raw: "Answer.\n  CITED:[2, 2, 9]", want: [2, 2, 9] },
    { raw: "Answer.\nCITED: [0, -1, x, 3]", want: [3] },
    { raw: "Answer.\nCITED: []", want: [] },
    { raw: "Answer CITED: [1] and more", want: [] },
    { raw: "Answer without line", want: [] },
  ])("$raw", ({ raw, want }) => {
    expect(citedNumbers(raw)).toEqual(want);
  });
});

const source = (
  sourceId: string,
  relevanceScore: number,
  extra = {},
): ChatSource => ({
  sourceId,
  documentId: sourceId.split(":")[0],
  archiveId: "a1",
  filename: "lease.pdf",
  archiveName: "Marie Dupont",
  relevanceScore,
  excerpt: `passage ${sourceId}`,
  ...extra,
});

describe("cited sources", () => {
  it("cites source 2 once of three, dropping a number past the list", () => {
    const sources = [source("d1:1", 1), source("d2:1", 2), source("d3:1", 3)];
    expect(
      citedSources(citedNumbers("Yes.\nCITED: [2, 2, 9]"), sources),
    ).toEqual([sources[1]]);
  });

  it("keeps the more relevant of two with the same id, in first-citation place", () => {
    const sources = [
      source("x:1", 1),
      source("y:1", 1),
      source("x:1", 5, { page: 2 }),
    ];
    expect(citedSources([1, 2, 3], sources)).toEqual([sources[2], sources[1]]);
    const tie = [source("x:1", 1, { page: 7 }), source("x:1", 1)];
    expect(citedSources([1, 2], tie)).toEqual([tie[0]]);
  });

  it("turns a retrieved passage into a source with a page only above 0", () => {
    const candidate = {
      sourceId: "",
      documentId: "d1",
      archiveId: "a1",
      filename: "lease.pdf",
      archiveName: "Marie",
      excerpt: "rent",
      score: 0.4,
      page: 0,
    };
    expect(toChatSource(candidate)).toEqual({
      sourceId: "d1",
      documentId: "d1",
      archiveId: "a1",
      filename: "lease.pdf",
      archiveName: "Marie",
      relevanceScore: 0.4,
      excerpt: "rent",
    });
    expect(toChatSource({ ...candidate, page: 3 }).page).toBe(3);
  });

  it("reads stored sources back, skipping what names no document", () => {
    const stored = storedSources(
      [source("d1:a", 1, { page: 2 }), source("d2:b", 2)],
      undefined,
    )!;
    expect(readStoredSources(stored)).toEqual([
      source("d1:a", 1, { page: 2 }),
      source("d2:b", 2),
    ]);
    expect(readStoredSources(null)).toEqual([]);
    expect(
      readStoredSources([
        { filename: "x" },
        "y",
        { documentId: "d", page: -1 },
      ]),
    ).toEqual([
      {
        sourceId: "d",
        documentId: "d",
        archiveId: "",
        filename: "",
        archiveName: "",
        relevanceScore: 0,
        excerpt: "",
      },
    ]);
  });

  // The mark of an answer cut short rides in the sources' list as an item
  // that names no document: the reading of the sources stays as it was.
  it.each([
    { name: "sources only", sources: [source("d1:a", 1)], cutShort: undefined },
    {
      name: "sources and a cut",
      sources: [source("d1:a", 1)],
      cutShort: "boom",
    },
    { name: "a cut only", sources: undefined, cutShort: "boom" },
  ])("keeps $name and reads them back", ({ sources, cutShort }) => {
    const stored = storedSources(sources, cutShort)!;
    expect(JSON.parse(JSON.stringify(stored))).toEqual(stored);
    expect(readStoredSources(stored)).toEqual(sources ?? []);
    expect(readStoredCutShort(stored)).toBe(cutShort);
  });

  it("keeps nothing for an answer with neither sources nor a cut", () => {
    expect(storedSources(undefined, undefined)).toBeUndefined();
    expect(storedSources([], undefined)).toBeUndefined();
    expect(readStoredCutShort(null)).toBeUndefined();
    expect(readStoredCutShort([{ cutShort: 3 }])).toBeUndefined();
  });
});
