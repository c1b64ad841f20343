import { afterEach, describe, expect, it } from "vitest";
import type { ProcessingJob } from "../../core/bridge/types";
import { expiryRows } from "../../core/library/expiry";
import { testArchive } from "../../core/testing/testRecords";
import type { MissingDocRow } from "../../core/library/missingDocs";
import {
  activeJobs,
  attentionItems,
  documentNames,
  expiryPreview,
  recentArchives,
  type AttentionInputs,
} from "./workbenchData";

const savedZone = process.env.TZ;
afterEach(() => {
  process.env.TZ = savedZone;
});

function today(): Date {
  process.env.TZ = "Europe/Paris";
  return new Date("2026-06-10T09:00");
}

const archive = (id: string, updatedAt = "2026-01-01T00:00:00+00:00") =>
  testArchive(id, { createdAt: updatedAt, updatedAt });

const job = (
  id: string,
  status: ProcessingJob["status"],
  updatedAt = "2026-06-01T00:00:00+00:00",
  error: string | null = null,
) => ({ id, status, updatedAt, error }) as ProcessingJob;

const doc = (id: string, expiryDate: string) => ({
  id,
  filename: `${id}.pdf`,
  fileType: "pdf",
  documentType: null,
  archiveIds: ["a"],
  uploadedAt: "2026-01-01T00:00:00+00:00",
  fileDate: null,
  expiryDate,
  title: null,
});

const none: AttentionInputs = {
  inboxCount: 0,
  jobs: [],
  suggestedCount: 0,
  dueCount: 0,
  expiry: [],
  missing: [],
};

describe("attention items", () => {
  it("count every failed job of the library, not those of the list alone", () => {
    const jobs = [
      job("a", "failed"),
      job("b", "failed", undefined, "disk full"),
    ];
    const failed = (failedCount?: number) =>
      attentionItems({ ...none, jobs, failedCount }).find(
        (i) => i.key === "failed",
      )?.count;
    expect(failed(960)).toBe(960);
    expect(failed(undefined)).toBe(2);
  });

  it("count a document 10 days ahead but not one 20 days ahead", () => {
    const expiry = expiryRows(
      [archive("a")],
      [doc("ten", "2026-06-20"), doc("twenty", "2026-06-30")],
      90,
      today(),
    );
    const items = attentionItems({ ...none, expiry });
    expect(items.map((i) => [i.key, i.count, i.tone])).toEqual([
      ["expiring", 1, "amber"],
    ]);
  });

  it("turn red when a document is past, counting today as soon", () => {
    const expiry = expiryRows(
      [archive("a")],
      [doc("past", "2026-06-01"), doc("today", "2026-06-10")],
      90,
      today(),
    );
    expect(attentionItems({ ...none, expiry })[0]).toMatchObject({
      key: "expiring",
      count: 2,
      tone: "red",
    });
  });

  it("keep their order, skip zeros and detail the newest failure", () => {
    const missing = (required: string[]): MissingDocRow => ({
      archiveId: "a",
      archiveName: "a",
      archiveType: "person",
      templateName: "t",
      missingRequired: required,
      missingOptional: ["x"],
    });
    const items = attentionItems({
      inboxCount: 2,
      jobs: [
        job("old", "failed", "2026-06-01T00:00:00+00:00", "old error"),
        job("new", "failed", "2026-06-02T00:00:00+00:00", "disk full"),
        job("run", "running"),
      ],
      suggestedCount: 1,
      dueCount: 0,
      expiry: [],
      missing: [missing(["passport"]), missing([])],
    });
    expect(items.map((i) => [i.key, i.count])).toEqual([
      ["inbox", 2],
      ["failed", 2],
      ["suggested", 1],
      ["missing", 1],
    ]);
    expect(items[1]).toMatchObject({
      detail: "disk full",
      to: "/processing",
      state: { filter: "failed" },
    });
    expect(items[3].state).toEqual({ tab: "missing" });
  });

  it("tell the newest failure in the Work Inbox's sentence when it is a known one", () => {
    const detailOf = (error: string) => {
      const [item] = attentionItems({
        ...none,
        jobs: [job("a", "failed", undefined, error)],
      });
      return { detail: item?.detail, detailKey: item?.detailKey };
    };
    const interrupted =
      "Interrupted: the page that ran this job was closed or reloaded";
    expect(detailOf(interrupted)).toEqual({
      detail: interrupted,
      detailKey: "processing.failure_interrupted",
    });
    expect(detailOf("disk full")).toEqual({
      detail: "disk full",
      detailKey: undefined,
    });
  });
});

describe("expiry preview", () => {
  it("shows 6 of 7 rows and counts 1 more", () => {
    const docs = Array.from({ length: 7 }, (_, i) =>
      doc(`d${i}`, `2026-06-${String(11 + i).padStart(2, "0")}`),
    );
    const preview = expiryPreview(
      expiryRows([archive("a")], docs, 90, today()),
    );
    expect(preview.shown.map((r) => r.docId)).toEqual([
      "d0",
      "d1",
      "d2",
      "d3",
      "d4",
      "d5",
    ]);
    expect(preview.more).toBe(1);
  });
});

describe("recent archives", () => {
  it("lists visited ones first, passes over a stale id, then the newest", () => {
    const archives = [
      archive("old", "2026-01-01T00:00:00+00:00"),
      archive("newest", "2026-05-01T00:00:00+00:00"),
      archive("visited", "2025-01-01T00:00:00+00:00"),
      archive("mid", "2026-03-01T00:00:00+00:00"),
      archive("a", "2026-02-01T00:00:00+00:00"),
      archive("b", "2026-02-02T00:00:00+00:00"),
    ];
    expect(
      recentArchives(archives, ["gone", "visited"]).map((a) => a.id),
    ).toEqual(["visited", "newest", "mid", "b", "a"]);
  });
});

describe("active jobs", () => {
  it("put running jobs ahead of queued ones, keeping order", () => {
    const jobs = [
      job("q1", "queued"),
      job("r1", "running"),
      job("done", "succeeded"),
      job("q2", "queued"),
      job("r2", "running"),
    ];
    expect(activeJobs(jobs).map((j) => j.id)).toEqual(["r1", "r2", "q1", "q2"]);
  });
});

describe("document names", () => {
  it("names the documents of the jobs, by title first", () => {
    const titled = { ...doc("titled", "2026-07-01"), title: "Lease" };
    const jobs = [
      { ...job("j1", "running"), documentId: "titled" },
      { ...job("j2", "queued"), documentId: "plain" },
      { ...job("j3", "queued"), documentId: null },
      { ...job("j4", "queued"), documentId: "gone" },
    ];
    const names = documentNames(
      [titled, doc("plain", "2026-07-01"), doc("other", "2026-07-01")],
      jobs,
    );
    expect([...names]).toEqual([
      ["titled", "Lease"],
      ["plain", "plain.pdf"],
    ]);
    expect(documentNames([titled], []).size).toBe(0);
  });
});
