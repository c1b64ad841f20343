import { describe, expect, it } from "vitest";
import {
  storedFileLines,
  FILES_NAMED,
  isBackupOverdue,
  isRestorable,
  storedFileName,
  unrestorableText,
} from "./backupState";
import type { VerifyReport } from "../../core/bridge/types";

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

const report: VerifyReport = {
  ok: true,
  checked: 3,
  mismatches: [],
  missing: [],
  damaged: [],
  missingFromLibrary: [],
  database: "library",
  databaseProblem: null,
};

describe("isRestorable", () => {
  it.each<{ name: string; change: Partial<VerifyReport>; want: boolean }>([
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
    {
      name: "an encrypted library",
      change: { database: "encrypted" },
      want: true,
    },
    {
      name: "a database that is no library",
      change: { ok: false, database: "notALibrary", databaseProblem: "x" },
      want: false,
    },
    {
      name: "no database listed",
      change: { ok: false, database: "unlisted" },
      want: false,
    },
  ])("$name", ({ change, want }) => {
    expect(isRestorable({ ...report, ...change })).toBe(want);
  });
});

// Its files are named first: a folder whose database is no library because
// a file changed says so before it says anything of the database.
describe("unrestorableText", () => {
  const t = (key: string, values: Record<string, unknown>) =>
    `${key} ${JSON.stringify(values)}`;
  it.each<{ name: string; change: Partial<VerifyReport>; want: string }>([
    {
      name: "a changed file and no library",
      change: {
        mismatches: ["kestrova.db"],
        database: "notALibrary",
        databaseProblem: "x",
      },
      want: 'backup.verify_failed {"mismatch":1,"missing":0}',
    },
    {
      name: "no library",
      change: { database: "notALibrary", databaseProblem: "noise" },
      want: 'backup.verify_not_library {"problem":"noise"}',
    },
    {
      name: "no database listed",
      change: { database: "unlisted" },
      want: "backup.verify_unlisted {}",
    },
  ])("$name", ({ change, want }) => {
    expect(unrestorableText({ ...report, ...change }, t)).toBe(want);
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

describe("storedFileLines", () => {
  const t = (key: string, values: Record<string, unknown>) =>
    `${key} ${JSON.stringify(values)}`;
  const file = (n: number, archiveName: string | null = "Ana Lima") => ({
    path: `files/3a9cfc86-6dbd/${n}.pdf`,
    archiveName,
    fileName: `lease ${n}.pdf`,
  });

  it("names the archive, or the Inbox, and never the stored path", () => {
    expect(storedFileLines([file(1), file(2, null)], t)).toEqual([
      'backup.file_in_archive {"name":"lease 1.pdf","archive":"Ana Lima"}',
      'backup.file_in_inbox {"name":"lease 2.pdf"}',
    ]);
  });

  it("counts the files past the first few", () => {
    const files = Array.from({ length: FILES_NAMED + 3 }, (_, i) => file(i));
    const lines = storedFileLines(files, t);
    expect(lines).toHaveLength(FILES_NAMED + 1);
    expect(lines.at(-1)).toBe('backup.files_more {"count":3}');
  });

  it("counts nothing when every file is named", () => {
    const files = Array.from({ length: FILES_NAMED }, (_, i) => file(i));
    expect(storedFileLines(files, t)).toHaveLength(FILES_NAMED);
  });
});
