import { describe, expect, it } from "vitest";
import { canFetchMore, hitCount } from "./hitCount";

describe("hitCount", () => {
  it.each([
    {
      name: "fewer than asked for are all there is",
      inputs: { shown: 12, limit: 60, total: undefined, filterActive: false },
      want: { kind: "all", count: 12 },
      more: false,
    },
    {
      name: "a full page with a larger total",
      inputs: { shown: 60, limit: 60, total: 1000, filterActive: false },
      want: { kind: "some", shown: 60, total: 1000 },
      more: true,
    },
    {
      name: "a full page while the total is unknown",
      inputs: { shown: 60, limit: 60, total: undefined, filterActive: false },
      want: { kind: "more_than", shown: 60 },
      more: true,
    },
    {
      name: "a full page that is the whole total",
      inputs: { shown: 60, limit: 60, total: 60, filterActive: false },
      want: { kind: "all", count: 60 },
      more: false,
    },
    {
      name: "meaning found more than the words",
      inputs: { shown: 60, limit: 60, total: 41, filterActive: false },
      want: { kind: "all", count: 60 },
      more: false,
    },
    {
      name: "a second page, still short of the total",
      inputs: { shown: 120, limit: 120, total: 1000, filterActive: false },
      want: { kind: "some", shown: 120, total: 1000 },
      more: true,
    },
    {
      name: "a filtered list counts what passed the filter",
      inputs: { shown: 400, limit: 400, total: 1000, filterActive: true },
      want: { kind: "all", count: 400 },
      more: false,
    },
  ])("$name", ({ inputs, want, more }) => {
    const count = hitCount(inputs);
    expect(count).toEqual(want);
    expect(canFetchMore(count)).toBe(more);
  });
});
