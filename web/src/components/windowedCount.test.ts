import { describe, expect, it } from "vitest";
import { countKeeping } from "./windowedCount";

describe("countKeeping", () => {
  it.each([
    { name: "nothing to keep", count: 40, keep: -1, want: 40 },
    { name: "row already shown", count: 80, keep: 79, want: 80 },
    { name: "first row past the window", count: 40, keep: 40, want: 80 },
    { name: "far row, whole steps", count: 40, keep: 170, want: 200 },
    { name: "never below the first window", count: 0, keep: 3, want: 40 },
  ])("$name", ({ count, keep, want }) => {
    expect(countKeeping(count, keep, 40, 40)).toBe(want);
  });

  it("steps by the increment, not the first window", () => {
    expect(countKeeping(80, 85, 80, 20)).toBe(100);
  });
});
