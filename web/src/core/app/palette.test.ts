import { describe, expect, it } from "vitest";
import {
  moveSelection,
  orderArchives,
  paletteResults,
  paletteScore,
  startsGroup,
  type PaletteEntry,
} from "./palette";

describe("paletteScore", () => {
  it.each([
    { query: "", label: "Archives", want: 0 },
    { query: "arc", label: "Archives", want: 200 },
    { query: "ARC", label: "archives", want: 200 },
    { query: "arc", label: "Open archives", want: 195 },
    { query: "x", label: `${"a".repeat(150)}x`, want: 100 },
    { query: "xyz", label: "Archives", want: -1 },
    // In order but apart: "a" at 0, "r" at 1, "v" at 5 skips 3.
    { query: "arv", label: "Archives", want: 97 },
    { query: "as", label: "Archives", want: 94 },
    { query: "ss", label: "Settings", want: 94 },
    { query: "aa", label: "Archives", want: -1 },
    { query: "ab", label: `a${"x".repeat(200)}b`, want: 1 },
    { query: "文件", label: "我的文件夹", want: 198 },
  ])("$query against $label is $want", ({ query, label, want }) => {
    expect(paletteScore(query, label)).toBe(want);
  });
});

const item = (
  id: string,
  group: PaletteEntry["group"],
  label: string,
): PaletteEntry => ({
  id,
  group,
  label,
});

const sources = {
  actions: [
    item("act-new-archive", "actions", "New archive"),
    item("act-upload", "actions", "Upload files"),
    item("act-new-reminder", "actions", "New task"),
  ],
  archives: ["Acme", "Berta", "Cora", "Dora", "Emil", "Fritz"].map((name) =>
    item(`archive-${name}`, "archives", name),
  ),
  pages: [
    item("page-dashboard", "pages", "Workbench"),
    item("page-archives", "pages", "Archives"),
    item("page-settings", "pages", "Settings"),
  ],
};

const search = (q: string) =>
  item("search-docs", "search", `Search documents for “${q}”`);

describe("paletteResults", () => {
  it("without a query offers the actions, five archives and every page", () => {
    expect(paletteResults("  ", sources, search).map((i) => i.id)).toEqual([
      "act-new-archive",
      "act-upload",
      "act-new-reminder",
      "archive-Acme",
      "archive-Berta",
      "archive-Cora",
      "archive-Dora",
      "archive-Emil",
      "page-dashboard",
      "page-archives",
      "page-settings",
    ]);
  });

  it("sorts matches best first, drops misses and ends with the search item", () => {
    // "Archives" 200, "New archive" 196; the rest lack an "r" after an "a".
    expect(paletteResults("ar", sources, search).map((i) => i.id)).toEqual([
      "page-archives",
      "act-new-archive",
      "search-docs",
    ]);
  });

  it("ranks in-order matches by the characters they skip", () => {
    // Skipped before the first match counts too: "Acme" skips 2 (98),
    // "Archives" 5 (95), "New archive" and "Upload files" 4 + 5 (91, kept in
    // order); the others have no "e" after an "a".
    expect(paletteResults("ae", sources, search).map((i) => i.id)).toEqual([
      "archive-Acme",
      "page-archives",
      "act-new-archive",
      "act-upload",
      "search-docs",
    ]);
  });

  it("puts a contained match, however late, above an in-order one", () => {
    const mixed = {
      actions: [item("in-order", "actions", "a-b")],
      archives: [],
      pages: [item("contained", "pages", `${"x".repeat(150)}ab`)],
    };
    expect(paletteResults("ab", mixed, search).map((i) => i.id)).toEqual([
      "contained",
      "in-order",
      "search-docs",
    ]);
  });

  it("searches every archive, not just the first five", () => {
    const ids = paletteResults("fritz", sources, search).map((i) => i.id);
    expect(ids).toEqual(["archive-Fritz", "search-docs"]);
  });

  it("keeps the original order among equal scores", () => {
    const tied = {
      actions: [item("a1", "actions", "zeta"), item("a2", "actions", "zeta")],
      archives: [item("r1", "archives", "zeta")],
      pages: [item("p1", "pages", "zeta")],
    };
    expect(paletteResults("ze", tied, search).map((i) => i.id)).toEqual([
      "a1",
      "a2",
      "r1",
      "p1",
      "search-docs",
    ]);
  });

  it("hands the trimmed query to the search item", () => {
    const last = paletteResults("  tax  ", sources, search).at(-1)!;
    expect(last.label).toBe("Search documents for “tax”");
  });
});

describe("orderArchives", () => {
  it.each([
    { recent: [], want: ["a", "b", "c", "d"] },
    { recent: ["c", "a"], want: ["c", "a", "b", "d"] },
    { recent: ["gone", "d"], want: ["d", "a", "b", "c"] },
  ])("recent $recent", ({ recent, want }) => {
    const archives = ["a", "b", "c", "d"].map((id) => ({ id }));
    expect(orderArchives(archives, recent).map((a) => a.id)).toEqual(want);
  });
});

describe("headings and selection", () => {
  it("puts a heading wherever the group changes", () => {
    const list = [
      item("1", "actions", "x"),
      item("2", "actions", "x"),
      item("3", "pages", "x"),
      item("4", "actions", "x"),
    ];
    expect(list.map((_, i) => startsGroup(list, i))).toEqual([
      true,
      false,
      true,
      true,
    ]);
  });

  it.each([
    { index: 0, step: 1, count: 3, want: 1 },
    { index: 2, step: 1, count: 3, want: 0 },
    { index: 0, step: -1, count: 3, want: 2 },
    { index: 0, step: 1, count: 0, want: 0 },
  ] as const)(
    "$index $step of $count -> $want",
    ({ index, step, count, want }) => {
      expect(moveSelection(index, step, count)).toBe(want);
    },
  );
});
