import { describe, expect, it } from "vitest";
import { perfRows, percentile, perfStatus } from "./perfTable";

describe("percentile", () => {
  it.each([
    { samples: [100, 200, 300], p: 50, want: 200 },
    { samples: [100, 200, 300], p: 95, want: 300 },
    { samples: [42], p: 50, want: 42 },
    { samples: [42], p: 95, want: 42 },
    { samples: [1, 2, 3, 4], p: 50, want: 2 },
    { samples: [], p: 50, want: null },
  ])("p$p of $samples is $want", ({ samples, p, want }) => {
    expect(percentile(samples, p)).toBe(want);
  });
});

describe("perfStatus", () => {
  it.each([
    { median: null, want: "none" },
    { median: 300, want: "ok" },
    { median: 450, want: "warn" },
    { median: 451, want: "fail" },
  ])("a median of $median is $want", ({ median, want }) => {
    expect(perfStatus(median, 300)).toBe(want);
  });
});

describe("perfRows", () => {
  it("sorts the samples and keeps the metrics' order", () => {
    const rows = perfRows({ exactSearch: [300, 100, 200] });
    expect(rows.map((r) => r.metric)).toEqual([
      "coldStart",
      "uploadSafeSave",
      "exactSearch",
      "archiveOpen",
    ]);
    expect(rows[2]).toEqual({
      metric: "exactSearch",
      budgetMs: 300,
      median: 200,
      p95: 300,
      count: 3,
      status: "ok",
    });
    expect(rows[0]).toMatchObject({ median: null, count: 0, status: "none" });
  });
});
