import { describe, expect, it } from "vitest";
import type { ArchiveSummary } from "../../core/bridge/types";
import { naOverrideMap } from "../../core/library/missingDocs";
import { builtInTemplates } from "../../core/library/templates";
import {
  archiveRows,
  DEFAULT_SORT,
  filterRows,
  NO_FILTERS,
  nextSort,
  parseViewConfig,
  showsFirstPages,
  sortRows,
} from "./archiveList";

const summary = (
  id: string,
  over: Partial<ArchiveSummary> = {},
): ArchiveSummary => ({
  id,
  name: id,
  type: "person",
  templateId: null,
  pinnedAt: null,
  updatedAt: "2026-01-01T00:00:00+00:00",
  tags: [],
  fileCount: 0,
  nextExpiry: null,
  overdueCount: 0,
  expiringCount: 0,
  docTypes: [],
  ...over,
});

const rows = (list: ArchiveSummary[]) =>
  archiveRows(list, builtInTemplates, new Map());
const ids = (list: { id: string }[]) => list.map((r) => r.id);

describe("row status", () => {
  it.each([
    [
      "overdue beats missing",
      { templateId: "immigration-client", overdueCount: 1, expiringCount: 2 },
      "attention",
      2,
    ],
    [
      "missing beats expiring",
      { templateId: "immigration-client", expiringCount: 2 },
      "missing",
      2,
    ],
    [
      "present types count",
      {
        templateId: "immigration-client",
        docTypes: ["passport", "permit"],
        expiringCount: 1,
      },
      "expiring",
      0,
    ],
    [
      "a present type is not missing",
      { templateId: "immigration-client", docTypes: ["passport"] },
      "missing",
      1,
    ],
    ["optional entries do not count", { templateId: "student" }, "ok", 0],
    ["unknown template", { templateId: "gone" }, "ok", 0],
    ["no template", {}, "ok", 0],
  ] as [string, Partial<ArchiveSummary>, string, number][])(
    "%s",
    (_name, over, status, missing) => {
      const [row] = rows([summary("a", over)]);
      expect([row.status, row.missingRequired]).toEqual([status, missing]);
    },
  );

  it("passes over an na override of that archive", () => {
    const na = naOverrideMap([
      {
        archiveId: "a",
        docKey: "passport",
        status: "na",
        reason: null,
        createdAt: "",
      },
    ]);
    const [a, b] = archiveRows(
      [
        summary("a", { templateId: "immigration-client" }),
        summary("b", { templateId: "immigration-client" }),
      ],
      builtInTemplates,
      na,
    );
    expect([a.missingRequired, b.missingRequired]).toEqual([1, 2]);
  });
});

describe("filters", () => {
  const list = rows([
    summary("Marie Dupont", { tags: ["vip"] }),
    summary("Acme", { type: "company", overdueCount: 1 }),
    summary("marius", { type: "person", tags: ["vip", "new"] }),
  ]);
  it.each([
    [
      "name, trimmed and lower-cased",
      { q: "  MAR " },
      ["Marie Dupont", "marius"],
    ],
    ["type", { type: "company" }, ["Acme"]],
    ["status", { status: "attention" }, ["Acme"]],
    ["tag", { tag: "new" }, ["marius"]],
    [
      "all at once",
      { q: "mar", tag: "vip", type: "person" },
      ["Marie Dupont", "marius"],
    ],
    ["nothing left", { q: "zzz" }, []],
  ] as const)("%s", (_name, over, want) => {
    expect(ids(filterRows(list, { ...NO_FILTERS, ...over }))).toEqual(want);
  });
});

describe("the first pages of a list still being read", () => {
  it.each([
    ["no filter, default order", {}, DEFAULT_SORT, true],
    ["a filter of spaces alone", { q: "  " }, DEFAULT_SORT, true],
    ["a name filter", { q: "a" }, DEFAULT_SORT, false],
    ["a type", { type: "company" }, DEFAULT_SORT, false],
    ["a status", { status: "missing" }, DEFAULT_SORT, false],
    ["a tag", { tag: "vip" }, DEFAULT_SORT, false],
    ["another column", {}, { col: "name", dir: "desc" }, false],
    ["the other direction", {}, { col: "updated", dir: "asc" }, false],
  ] as const)("%s: shown %s", (_name, over, sort, want) => {
    expect(showsFirstPages({ ...NO_FILTERS, ...over }, sort)).toBe(want);
  });

  it("in the default order are the top of the whole list", () => {
    // In the program's order: pinned first, latest pin first, then the
    // latest change first; two archives changed at the same moment.
    const all = rows([
      summary("pinned-late", { pinnedAt: "2026-03-01T00:00:00+00:00" }),
      summary("pinned-early", { pinnedAt: "2026-02-01T00:00:00+00:00" }),
      summary("newest", { updatedAt: "2026-04-01T00:00:00+00:00" }),
      summary("tie-1", { updatedAt: "2026-03-01T00:00:00+00:00" }),
      summary("tie-2", { updatedAt: "2026-03-01T00:00:00+00:00" }),
      summary("oldest", { updatedAt: "2025-01-01T00:00:00+00:00" }),
    ]);
    const whole = ids(sortRows(all, DEFAULT_SORT));
    for (let read = 1; read <= all.length; ++read)
      expect(ids(sortRows(all.slice(0, read), DEFAULT_SORT))).toEqual(
        whole.slice(0, read),
      );
  });
});

describe("sort", () => {
  const list = rows([
    summary("b", { fileCount: 3, nextExpiry: "2026-08-01" }),
    summary("pinned-early", {
      pinnedAt: "2026-01-01T00:00:00+00:00",
      fileCount: 9,
    }),
    summary("a", { fileCount: 1 }),
    summary("c", { fileCount: 2, nextExpiry: "2026-07-01" }),
    summary("pinned-late", {
      pinnedAt: "2026-02-01T00:00:00+00:00",
      fileCount: 0,
    }),
  ]);
  it.each([
    ["name asc", { col: "name", dir: "asc" }, ["a", "b", "c"]],
    ["name desc", { col: "name", dir: "desc" }, ["c", "b", "a"]],
    ["files desc", { col: "files", dir: "desc" }, ["b", "c", "a"]],
    ["expiry asc", { col: "expiry", dir: "asc" }, ["c", "b", "a"]],
    ["expiry desc", { col: "expiry", dir: "desc" }, ["b", "c", "a"]],
  ] as const)(
    "pinned stay first, latest pin first; %s",
    (_name, sort, rest) => {
      expect(ids(sortRows(list, sort))).toEqual([
        "pinned-late",
        "pinned-early",
        ...rest,
      ]);
    },
  );

  // The page sorts once and filters on each keystroke; that order must give
  // what filtering first would, ties included.
  it("filtering a sorted list keeps its order", () => {
    const tied = rows([
      ...list,
      summary("b2", { fileCount: 3 }),
      summary("pinned-b", { pinnedAt: "2026-02-01T00:00:00+00:00" }),
    ]);
    const filters = { ...NO_FILTERS, q: "b" };
    for (const sort of [
      { col: "files", dir: "desc" },
      { col: "expiry", dir: "asc" },
    ] as const)
      expect(ids(filterRows(sortRows(tied, sort), filters))).toEqual(
        ids(sortRows(filterRows(tied, filters), sort)),
      );
  });

  it("flips the direction of the same column, starts others ascending", () => {
    expect(nextSort({ col: "name", dir: "asc" }, "name")).toEqual({
      col: "name",
      dir: "desc",
    });
    expect(nextSort({ col: "name", dir: "desc" }, "files")).toEqual({
      col: "files",
      dir: "asc",
    });
  });
});

describe("saved view configs", () => {
  const cleared = { q: "", type: "all", status: "all", tag: null, sort: null };
  it.each([
    ["not JSON", "{oops", cleared],
    ["null", "null", cleared],
    ["a list", "[1]", cleared],
    [
      "unknown values",
      '{"q":5,"type":"alien","status":"late","tag":"","sort":{"col":"size","dir":"asc"}}',
      cleared,
    ],
    [
      "a whole view",
      '{"q":"dup","type":"person","status":"expiring","tag":"vip","sort":{"col":"expiry","dir":"asc"}}',
      {
        q: "dup",
        type: "person",
        status: "expiring",
        tag: "vip",
        sort: { col: "expiry", dir: "asc" },
      },
    ],
  ])("%s", (_name, text, want) => {
    expect(parseViewConfig(text)).toEqual(want);
  });
});
