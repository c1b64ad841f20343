import { describe, expect, it } from "vitest";
import type { ReportDocument } from "../bridge/types";
import { zoneClock } from "../testing/zoneClock";
import { daysUntil, expiryBucket, expiryRows } from "./expiry";

const at = zoneClock();

describe("daysUntil", () => {
  it.each([
    ["today", "Europe/Paris", "2026-06-10T09:00", "2026-06-10", 0],
    ["tomorrow", "Europe/Paris", "2026-06-10T09:00", "2026-06-11", 1],
    ["yesterday", "Europe/Paris", "2026-06-10T09:00", "2026-06-09", -1],
    // The night of 29 March loses an hour in Paris.
    ["across spring DST", "Europe/Paris", "2026-03-28T12:00", "2026-03-30", 2],
    ["across autumn DST", "Europe/Paris", "2026-10-24T23:30", "2026-10-26", 2],
    // 23:30 in Toronto is already the next day in UTC.
    ["late evening", "America/Toronto", "2026-06-10T23:30", "2026-06-11", 1],
    [
      "late evening, same day",
      "America/Toronto",
      "2026-06-10T23:30",
      "2026-06-10",
      0,
    ],
    // A bare date is the local calendar day, not UTC midnight.
    [
      "bare date east of UTC",
      "Asia/Shanghai",
      "2026-06-10T00:30",
      "2026-06-10",
      0,
    ],
    [
      "time suffix",
      "Europe/Paris",
      "2026-06-10T09:00",
      "2026-06-12T00:00:00+00:00",
      2,
    ],
    // Leap days, and dates far enough away to cross many of them.
    ["leap day", "Europe/Paris", "2028-02-28T09:00", "2028-02-29", 1],
    ["leap century", "Europe/Paris", "2000-02-28T09:00", "2000-03-01", 2],
    ["years ahead", "Europe/Paris", "2026-06-10T09:00", "2126-06-10", 36_524],
    ["years past", "Europe/Paris", "2026-06-10T09:00", "1900-03-01", -46_122],
  ])("%s", (_name, zone, now, date, want) => {
    expect(daysUntil(date, at(zone, now))).toBe(want);
  });

  it.each([
    "",
    "soon",
    "2026-02-30",
    "2026-02-29",
    "2100-02-29",
    "2026-04-31",
    "2026-13-01",
    "2026-00-10",
    "2026-06-00",
    "10/06/2026",
  ])("%j is not a date", (date) => {
    expect(daysUntil(date, at("Europe/Paris", "2026-06-10T09:00"))).toBeNull();
  });
});

describe("expiryBucket", () => {
  it.each([
    [-1, "overdue"],
    [0, "30"],
    [30, "30"],
    [31, "60"],
    [60, "60"],
    [61, "90"],
    [90, "90"],
    [91, "later"],
  ])("%i days", (days, want) => {
    expect(expiryBucket(days)).toBe(want);
  });
});

describe("expiryRows", () => {
  const now = () => at("Europe/Paris", "2026-06-10T09:00");
  const archives = [
    { id: "a", name: "Ann", type: "person" },
    { id: "b", name: "Bolt Ltd", type: "company" },
  ];
  const doc = (
    id: string,
    expiryDate: string | null,
    archiveIds: string[],
    title: string | null = null,
  ): ReportDocument => ({
    id,
    filename: `${id}.pdf`,
    fileType: "pdf",
    documentType: "passport",
    archiveIds,
    uploadedAt: "2026-01-01T00:00:00+00:00",
    fileDate: null,
    expiryDate,
    title,
  });

  it("gives one row per existing archive link, soonest first", () => {
    const rows = expiryRows(
      archives,
      [
        doc("late", "2026-07-10", ["a"]),
        doc("shared", "2026-06-20", ["a", "b"], "Passport"),
        doc("gone", "2026-06-12", ["deleted"]),
        doc("past", "2026-06-01", ["b"]),
        doc("none", null, ["a"]),
        doc("bad", "someday", ["a"]),
        doc("far", "2026-12-01", ["a"]),
      ],
      90,
      now(),
    );
    expect(
      rows.map((r) => [r.docId, r.archiveName, r.filename, r.days, r.bucket]),
    ).toEqual([
      ["past", "Bolt Ltd", "past.pdf", -9, "overdue"],
      ["shared", "Ann", "Passport", 10, "30"],
      ["shared", "Bolt Ltd", "Passport", 10, "30"],
      ["late", "Ann", "late.pdf", 30, "30"],
    ]);
  });

  it("keeps the documents' order on equal days", () => {
    const rows = expiryRows(
      archives,
      [doc("second", "2026-06-15", ["a"]), doc("first", "2026-06-15", ["b"])],
      90,
      now(),
    );
    expect(rows.map((r) => r.docId)).toEqual(["second", "first"]);
  });
});
