import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { SearchHit } from "../../core/bridge/types";
import { testHit } from "../../core/testing/testRecords";
import {
  activeFilterGroups,
  filterChips,
  filterHits,
  searchLimit,
  withMember,
  withoutChip,
  type SearchFilter,
} from "./searchFilter";

// The morning of 2026-03-10 in Kiritimati, still the 9th in UTC: "today" is
// the user's local date.
const NOW = Date.parse("2026-03-10T09:30:00+14:00");
const savedZone = process.env.TZ;
beforeAll(() => {
  process.env.TZ = "Pacific/Kiritimati";
});
afterAll(() => {
  process.env.TZ = savedZone;
});

const doc = (id: string, extra: Partial<SearchHit> = {}) => testHit(id, extra);

const archiveHit = testHit(null, { archiveType: "company" });

const ids = (hits: SearchHit[]) => hits.map((h) => h.documentId ?? "archive");

describe("filtering the fetched hits", () => {
  const hits = [
    doc("yesterday", { expiryDate: "2026-03-09" }),
    doc("today", { expiryDate: "2026-03-10" }),
    doc("plus30", { expiryDate: "2026-04-09" }),
    doc("plus31", { expiryDate: "2026-04-10" }),
    doc("none"),
    archiveHit,
  ];

  it.each<{ name: string; filter: SearchFilter; want: string[] }>([
    {
      name: "no filter keeps everything",
      filter: {},
      want: ["yesterday", "today", "plus30", "plus31", "none", "archive"],
    },
    {
      name: "expiring within 30 days: today up to +30, no past, no undated",
      filter: { expiryWithinDays: 30 },
      want: ["today", "plus30"],
    },
    {
      name: "has expiry date drops undated and archive hits",
      filter: { hasExpiryDate: true },
      want: ["yesterday", "today", "plus30", "plus31"],
    },
    {
      name: "a file type drops every archive hit",
      filter: { fileTypes: ["pdf"] },
      want: ["yesterday", "today", "plus30", "plus31", "none"],
    },
    {
      name: "an archive type keeps only its archives",
      filter: { archiveTypes: ["company"] },
      want: ["archive"],
    },
    {
      name: "'From' alone on the expiry basis keeps undated hits",
      filter: { dateBasis: "expiry", dateFrom: "2026-03-10" },
      want: ["today", "plus30", "plus31", "none", "archive"],
    },
    {
      name: "'To' on the expiry basis is inclusive",
      filter: { dateBasis: "expiry", dateTo: "2026-03-10" },
      want: ["yesterday", "today", "none", "archive"],
    },
    {
      name: "the document-date basis ignores expiry dates",
      filter: { dateFrom: "2030-01-01" },
      want: ["yesterday", "today", "plus30", "plus31", "none", "archive"],
    },
  ])("$name", ({ filter, want }) => {
    expect(ids(filterHits(hits, filter, NOW))).toEqual(want);
  });

  it("a document date range keeps hits without document date", () => {
    const dated = [
      doc("old", { documentDate: "2020-05-01" }),
      doc("new", { documentDate: "2025-05-01" }),
      doc("undated"),
    ];
    expect(ids(filterHits(dated, { dateFrom: "2024-01-01" }, NOW))).toEqual([
      "new",
      "undated",
    ]);
    expect(ids(filterHits(dated, { dateTo: "2020-05-01" }, NOW))).toEqual([
      "old",
      "undated",
    ]);
  });
});

describe("active filter groups", () => {
  it.each<{ filter: SearchFilter; groups: number; limit: number }>([
    { filter: {}, groups: 0, limit: 60 },
    { filter: { dateBasis: "expiry" }, groups: 0, limit: 60 },
    { filter: { archiveTypes: [] }, groups: 0, limit: 60 },
    { filter: { fileTypes: ["pdf", "eml"] }, groups: 1, limit: 400 },
    {
      filter: { dateFrom: "2026-01-01", dateTo: "2026-02-01" },
      groups: 1,
      limit: 400,
    },
    {
      filter: {
        archiveTypes: ["case"],
        fileTypes: ["pdf"],
        dateTo: "2026-02-01",
        hasExpiryDate: true,
        expiryWithinDays: 30,
      },
      groups: 5,
      limit: 400,
    },
  ])("$groups for $filter", ({ filter, groups, limit }) => {
    expect(activeFilterGroups(filter)).toBe(groups);
    expect(searchLimit(filter)).toBe(limit);
  });
});

describe("editing the filter", () => {
  it("removes a member set to empty, off or blank", () => {
    let filter: SearchFilter = { fileTypes: ["pdf"], dateFrom: "2026-01-01" };
    filter = withMember(filter, "fileTypes", []);
    filter = withMember(filter, "dateFrom", "");
    filter = withMember(filter, "hasExpiryDate", undefined);
    expect(filter).toEqual({});
  });

  it("shows one chip per value and removes just that value", () => {
    const filter: SearchFilter = {
      archiveTypes: ["person", "case"],
      fileTypes: ["pdf"],
      dateBasis: "expiry",
      dateTo: "2026-12-31",
      expiryWithinDays: 30,
    };
    const chips = filterChips(filter);
    expect(chips).toEqual([
      { kind: "archiveType", value: "person" },
      { kind: "archiveType", value: "case" },
      { kind: "fileType", value: "pdf" },
      { kind: "dateRange", basis: "expiry", from: undefined, to: "2026-12-31" },
      { kind: "expiryWithin" },
    ]);
    expect(withoutChip(filter, chips[1])).toMatchObject({
      archiveTypes: ["person"],
    });
    expect(withoutChip(filter, chips[2])).not.toHaveProperty("fileTypes");
    const noRange = withoutChip(filter, chips[3]);
    expect(noRange).not.toHaveProperty("dateTo");
    expect(activeFilterGroups(noRange)).toBe(3);
  });
});
