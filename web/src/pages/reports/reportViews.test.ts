import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ReportDocument } from "../../core/bridge/types";
import { expiryRows } from "../../core/library/expiry";
import { missingDocRows, naOverrideMap } from "../../core/library/missingDocs";
import { builtInTemplates } from "../../core/library/templates";
import {
  ALL_WINDOW,
  EXPIRY_WINDOWS,
  expiryStatus,
  missingCounts,
} from "./reportViews";

const savedZone = process.env.TZ;
beforeEach(() => {
  vi.useFakeTimers();
  process.env.TZ = "America/Toronto";
  vi.setSystemTime(new Date("2026-06-10T22:30:00-04:00"));
});
afterEach(() => {
  vi.useRealTimers();
  process.env.TZ = savedZone;
});

const doc = (
  id: string,
  archiveIds: string[],
  documentType: string | null,
  expiryDate: string | null = null,
): ReportDocument => ({
  id,
  filename: `${id}.pdf`,
  fileType: "pdf",
  documentType,
  archiveIds,
  uploadedAt: "2026-01-01T00:00:00+00:00",
  fileDate: null,
  expiryDate,
  title: null,
});

describe("expiry report", () => {
  const archives = [{ id: "a", name: "Ann", type: "person" }];
  // 2025-05-06 is 400 days before 10 June 2026; 2026-12-27 is 200 days after.
  const documents = [
    doc("old", ["a"], "passport", "2025-05-06"),
    doc("far", ["a"], "permit", "2026-12-27"),
    doc("today", ["a"], "permit", "2026-06-10"),
  ];

  it.each(EXPIRY_WINDOWS.map((days) => [days]))("the %i-day window", (days) => {
    const rows = expiryRows(archives, documents, days);
    expect(rows.map((r) => [r.docId, r.days])).toEqual([
      ["old", -400],
      ["today", 0],
      ...(days === ALL_WINDOW ? [["far", 200]] : []),
    ]);
  });

  it.each([
    [0, { key: "reminders.due_today", count: 0 }],
    [-1, { key: "reports.expiry.overdue_by", count: 1 }],
    [-400, { key: "reports.expiry.overdue_by", count: 400 }],
    [200, { key: "reports.expiry.in_days", count: 200 }],
  ])("status of %i days", (days, want) => {
    expect(expiryStatus(days)).toEqual(want);
  });
});

describe("missing-documents report", () => {
  const archive = (id: string, templateId: string | null) => ({
    id,
    name: id,
    type: "person",
    templateId,
  });

  it("lists an archive missing only optional documents without counting it critical", () => {
    const archives = [
      archive("student", "student"),
      archive("client", "immigration-client"),
      archive("done", "immigration-client"),
      archive("plain", null),
    ];
    const documents = [
      doc("p", ["done"], "passport"),
      doc("w", ["done"], "permit"),
      doc("l", ["done"], "language_test"),
      doc("x", ["done"], "address_proof"),
    ];
    const rows = missingDocRows(
      archives,
      documents,
      builtInTemplates,
      new Map(),
    );
    expect(rows.map((r) => [r.archiveId, r.missingRequired.length])).toEqual([
      ["client", 2],
      ["student", 0],
    ]);
    expect(missingCounts(archives, rows)).toEqual({
      templated: 3,
      complete: 1,
      critical: 1,
    });
  });

  it("a required type marked not applicable is not missing there", () => {
    const archives = [archive("client", "immigration-client")];
    const na = naOverrideMap([
      {
        archiveId: "client",
        docKey: "passport",
        status: "na",
        reason: null,
        createdAt: "2026-01-01T00:00:00Z",
      },
    ]);
    const rows = missingDocRows(archives, [], builtInTemplates, na);
    expect(rows[0].missingRequired).toEqual([
      "templates.immigration_client.docs.permit",
    ]);
  });
});
