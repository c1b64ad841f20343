import { describe, expect, it } from "vitest";
import type { JobCounts } from "../../core/bridge/types";
import { activeJobCount, attentionCount } from "./attention";

describe("frame counts", () => {
  // More jobs than any list of them holds: the frame counts them all.
  const jobs: JobCounts = {
    queued: 300,
    running: 1,
    failed: 960,
    succeeded: 4000,
    cancelled: 2,
    all: 5263,
  };
  const none: JobCounts = { ...jobs, queued: 0, running: 0, failed: 0 };

  it.each([
    {
      name: "nothing loaded",
      jobs: undefined,
      suggested: undefined,
      inbox: undefined,
      want: 0,
    },
    { name: "open jobs only", jobs, suggested: 0, inbox: 0, want: 1261 },
    {
      name: "suggested reminders only",
      jobs: none,
      suggested: 1,
      inbox: 0,
      want: 1,
    },
    { name: "all three", jobs, suggested: 1, inbox: 2, want: 1264 },
  ])("attention: $name", ({ jobs, suggested, inbox, want }) => {
    expect(attentionCount(jobs, suggested, inbox)).toBe(want);
  });

  it("counts waiting and running jobs as under way", () => {
    expect(activeJobCount(jobs)).toBe(301);
    expect(activeJobCount(undefined)).toBe(0);
  });
});
