import { describe, expect, it } from "vitest";
import type { OcrStatus } from "../../core/bridge/types";
import { testDoc } from "../../core/testing/testDocument";
import { newlyIndexed, statusesOf } from "./indexedNews";

const docs = (...entries: Array<[string, OcrStatus]>) =>
  entries.map(([id, ocrStatus]) => testDoc({ id, ocrStatus }));
const ids = (list: { id: string }[]) => list.map((d) => d.id);

describe("documents just indexed", () => {
  it.each([
    {
      name: "a document whose extraction finished",
      before: docs(["a", "processing"], ["b", "done"]),
      now: docs(["a", "done"], ["b", "done"]),
      want: ["a"],
    },
    {
      name: "a document added and processed between two reads",
      before: docs(["b", "done"]),
      now: docs(["a", "done"], ["b", "done"]),
      want: ["a"],
    },
    {
      name: "one still at work, one that failed",
      before: docs(["a", "pending"], ["b", "processing"]),
      now: docs(["a", "processing"], ["b", "failed"]),
      want: [],
    },
    {
      name: "a second read of the same list",
      before: docs(["a", "done"], ["b", "done"]),
      now: docs(["a", "done"], ["b", "done"]),
      want: [],
    },
  ])("$name", ({ before, now, want }) => {
    expect(ids(newlyIndexed(statusesOf(before), now))).toEqual(want);
  });

  it("finds nothing on the first look at an archive", () => {
    expect(newlyIndexed(null, docs(["a", "done"]))).toEqual([]);
  });
});
