import { describe, expect, it } from "vitest";
import { isBackupOverdue } from "./backupState";

const now = new Date("2026-03-20T12:00:00Z");
const daysAgo = (days: number, extraMs = 0) =>
  new Date(now.getTime() - days * 86_400_000 - extraMs).toISOString();

describe("isBackupOverdue", () => {
  it.each([
    { name: "never backed up", at: null, want: true },
    { name: "an unreadable time", at: "soon", want: true },
    { name: "today", at: daysAgo(0), want: false },
    { name: "exactly 14 days", at: daysAgo(14), want: false },
    {
      name: "14 days and some hours",
      at: daysAgo(14, 23 * 3_600_000),
      want: false,
    },
    { name: "15 days", at: daysAgo(15), want: true },
  ])("$name", ({ at, want }) => {
    expect(isBackupOverdue(at, now)).toBe(want);
  });
});
