import { describe, expect, it } from "vitest";
import type {
  Document,
  ProcessingJob,
  Reminder,
} from "../../core/bridge/types";
import { activeJobCount, attentionCount } from "./attention";

const job = (status: ProcessingJob["status"]) => ({ status }) as ProcessingJob;
const reminder = (isSuggested: boolean) => ({ isSuggested }) as Reminder;
const doc = { id: "d" } as Document;

describe("frame counts", () => {
  const jobs = [
    "queued",
    "running",
    "failed",
    "succeeded",
    "cancelled",
    "running",
  ].map((s) => job(s as ProcessingJob["status"]));

  it.each([
    {
      name: "nothing loaded",
      jobs: undefined,
      reminders: undefined,
      inbox: undefined,
      want: 0,
    },
    { name: "open jobs only", jobs, reminders: [], inbox: [], want: 4 },
    {
      name: "suggested reminders only",
      jobs: [],
      reminders: [reminder(true), reminder(false)],
      inbox: [],
      want: 1,
    },
    {
      name: "all three",
      jobs,
      reminders: [reminder(true)],
      inbox: [doc, doc],
      want: 7,
    },
  ])("attention: $name", ({ jobs, reminders, inbox, want }) => {
    expect(attentionCount(jobs, reminders, inbox?.length)).toBe(want);
  });

  it("counts waiting and running jobs as under way", () => {
    expect(activeJobCount(jobs)).toBe(3);
    expect(activeJobCount(undefined)).toBe(0);
  });
});
