import { describe, expect, it } from "vitest";
import { isBackupOverdue, isRestorable, storedFileName } from "./backupState";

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

describe("isRestorable", () => {
  const report = {
    ok: true,
    checked: 3,
    mismatches: [],
    missing: [],
    damaged: [],
  };
  it.each([
    { name: "whole", change: {}, want: true },
    {
      name: "holding damaged copies",
      change: { ok: false, damaged: ["files/a/x.pdf"] },
      want: true,
    },
    {
      name: "a changed file",
      change: { ok: false, mismatches: ["files/a/x.pdf"] },
      want: false,
    },
    {
      name: "a missing file",
      change: { ok: false, missing: ["kestrova.db"] },
      want: false,
    },
  ])("$name", ({ change, want }) => {
    expect(isRestorable({ ...report, ...change })).toBe(want);
  });
});

describe("storedFileName", () => {
  it.each([
    { path: "files/acme/lease.pdf", want: "acme/lease.pdf" },
    { path: "kestrova.db", want: "kestrova.db" },
    { path: "notfiles/x", want: "notfiles/x" },
  ])("$path", ({ path, want }) => {
    expect(storedFileName(path)).toBe(want);
  });
});
