import { describe, expect, it } from "vitest";
import type { Document, JobCounts, Reminder } from "../../core/bridge/types";
import { activeJobCount, attentionCount } from "./attention";

const reminder = (isSuggested: boolean) => ({ isSuggested }) as Reminder;
const doc = { id: "d" } as Document;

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
      reminders: undefined,
      inbox: undefined,
      want: 0,
    },
    { name: "open jobs only", jobs, reminders: [], inbox: [], want: 1261 },
    {
      name: "suggested reminders only",
      jobs: none,
      reminders: [reminder(true), reminder(false)],
      inbox: [],
      want: 1,
    },
    {
      name: "all three",
      jobs,
      reminders: [reminder(true)],
      inbox: [doc, doc],
      want: 1264,
    },
  ])("attention: $name", ({ jobs, reminders, inbox, want }) => {
    expect(attentionCount(jobs, reminders, inbox?.length)).toBe(want);
  });

  it("counts waiting and running jobs as under way", () => {
    expect(activeJobCount(jobs)).toBe(301);
    expect(activeJobCount(undefined)).toBe(0);
  });
});
