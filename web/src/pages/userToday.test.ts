import { describe, expect, it } from "vitest";
import type { ReportDocument } from "../core/bridge/types";
import { expiryRows } from "../core/library/expiry";
import { testDoc } from "../core/testing/testDocument";
import { testHit } from "../core/testing/testRecords";
import { zoneClock } from "../core/testing/zoneClock";
import { keyDates } from "./archive/overview";
import { filterHits } from "./search/searchFilter";

// The same document must be as far away on every page: the Workbench's
// expiry rows, the archive's key dates and the search page's "expiring
// within 30 days" all count from the user's own calendar day. Each moment
// below falls on another UTC date than the local one.
const at = zoneClock();

const workbenchDays = (expiryDate: string, now: Date) => {
  const doc: ReportDocument = {
    id: "d",
    filename: "d.pdf",
    fileType: "pdf",
    documentType: "passport",
    archiveIds: ["a"],
    uploadedAt: "2026-01-01T00:00:00+00:00",
    fileDate: null,
    expiryDate,
    title: null,
  };
  const archive = { id: "a", name: "Ann", type: "person" as const };
  return expiryRows([archive], [doc], 3650, now)[0]?.days;
};

const keyDateDays = (expiryDate: string, now: Date) =>
  keyDates([testDoc({ expiryDate, ocrStatus: "done" })], now)[0]?.days;

const keptByExpiringWithin30 = (expiryDate: string, now: Date) =>
  filterHits(
    [testHit("d", { expiryDate })],
    { expiryWithinDays: 30 },
    now.getTime(),
  ).length === 1;

describe("every page counts from the user's own day", () => {
  it.each([
    // 14:23 in Adak is already the 16th in UTC.
    ["America/Adak", "2026-12-15T14:23", "2026-12-14", -1, false],
    ["America/Adak", "2026-12-15T14:23", "2026-12-15", 0, true],
    ["America/Adak", "2026-12-15T14:23", "2026-12-16", 1, true],
    ["America/Adak", "2026-12-15T14:23", "2027-01-14", 30, true],
    ["America/Adak", "2026-12-15T14:23", "2027-01-15", 31, false],
    // In summer Adak is an hour nearer UTC; the evening still crosses.
    ["America/Adak", "2026-07-10T20:00", "2026-07-10", 0, true],
    ["America/Adak", "2026-07-10T20:00", "2026-08-09", 30, true],
    // The morning of the 16th in Kiritimati is the 15th in UTC.
    ["Pacific/Kiritimati", "2026-12-16T09:00", "2026-12-15", -1, false],
    ["Pacific/Kiritimati", "2026-12-16T09:00", "2026-12-16", 0, true],
    ["Pacific/Kiritimati", "2026-12-16T09:00", "2027-01-15", 30, true],
    ["Pacific/Kiritimati", "2026-12-16T09:00", "2027-01-16", 31, false],
    ["Europe/Paris", "2026-12-16T00:30", "2026-12-15", -1, false],
    ["Europe/Paris", "2026-12-16T00:30", "2026-12-16", 0, true],
    ["Asia/Shanghai", "2026-12-16T07:59", "2026-12-16", 0, true],
    ["Australia/Sydney", "2026-12-16T09:00", "2026-12-15", -1, false],
    ["Australia/Sydney", "2026-12-16T09:00", "2026-12-17", 1, true],
  ])(
    "%s at %s: %s is %i days away, kept by the filter: %s",
    (zone, local, expiry, days, kept) => {
      const now = at(zone, local);
      expect(workbenchDays(expiry, now)).toBe(days);
      expect(keyDateDays(expiry, now)).toBe(days);
      expect(keptByExpiringWithin30(expiry, now)).toBe(kept);
    },
  );
});
