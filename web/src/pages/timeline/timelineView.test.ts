import { describe, expect, it } from "vitest";
import {
  filterTimeline,
  monthLabeller,
  NO_FILTER,
  timelineRows,
  type TimelineDoc,
  type TimelineFilter,
  docTypesHeld,
} from "./timelineView";

const doc = (id: string, extra: Partial<TimelineDoc> = {}): TimelineDoc => ({
  id,
  filename: `${id}.pdf`,
  summary: null,
  documentType: "passport",
  archiveIds: ["a"],
  uploadedAt: "2026-03-02T10:00:00Z",
  fileDate: null,
  expiryDate: null,
  ...extra,
});

const archives = new Map([
  ["a", { type: "person" }],
  ["b", { type: "company" }],
]);

const filter = (extra: Partial<TimelineFilter>): TimelineFilter => ({
  ...NO_FILTER,
  ...extra,
});

describe("timeline filter", () => {
  const docs = [
    doc("dated", { fileDate: "2026-01-15", expiryDate: "2027-01-31" }),
    doc("undated-expiry"),
    doc("company", { archiveIds: ["b", "a"], documentType: "invoice" }),
    doc("orphan", { archiveIds: ["gone"] }),
  ];
  const kept = (f: TimelineFilter) =>
    filterTimeline(docs, archives, f).map((d) => d.id);

  it.each([
    ["no filter", filter({}), ["dated", "undated-expiry", "company", "orphan"]],
    // The first archive decides; a missing one never matches.
    [
      "a company archive",
      filter({ archiveTypes: new Set(["company"]) }),
      ["company"],
    ],
    [
      "a person archive",
      filter({ archiveTypes: new Set(["person"]) }),
      ["dated", "undated-expiry"],
    ],
    ["a document type", filter({ docType: "invoice" }), ["company"]],
    [
      "a to date alone drops documents without an expiry date",
      filter({ basis: "expiry", to: "2027-12-31" }),
      ["dated"],
    ],
    [
      "both ends count",
      filter({ basis: "document", from: "2026-01-15", to: "2026-01-15" }),
      ["dated"],
    ],
    [
      "upload dates compare by their day",
      filter({ basis: "upload", from: "2026-03-02", to: "2026-03-02" }),
      ["dated", "undated-expiry", "company", "orphan"],
    ],
  ])("%s", (_name, f, want) => {
    expect(kept(f)).toEqual(want);
  });
});

describe("timeline rows", () => {
  it("groups by month, latest first, undated last, each document once", () => {
    const docs = [
      doc("may", { expiryDate: "2026-05-31" }),
      doc("none"),
      doc("jan", { expiryDate: "2026-01-01", archiveIds: ["a", "b"] }),
      doc("may2", { expiryDate: "2026-05-02" }),
    ];
    const rows = timelineRows(docs, "expiry");
    expect(rows.map((r) => r.key)).toEqual([
      "h:2026-05",
      "e:may",
      "e:may2",
      "h:2026-01",
      "e:jan",
      "h:none",
      "e:none",
    ]);
    expect(rows[0]).toMatchObject({ kind: "header", count: 2 });
  });

  it("places a document by its file date, else its upload date", () => {
    const rows = timelineRows(
      [doc("filed", { fileDate: "2025-12-24" }), doc("uploaded")],
      "document",
    );
    expect(rows.map((r) => r.key)).toEqual([
      "h:2026-03",
      "e:uploaded",
      "h:2025-12",
      "e:filed",
    ]);
  });
});

describe("month labels", () => {
  it.each([
    ["en", "2024-05", "May 2024"],
    ["fr", "2024-01", "janvier 2024"],
    ["en", "2023-12", "December 2023"],
  ])("%s labels %s as %s", (locale, month, want) => {
    expect(monthLabeller(locale)(month)).toBe(want);
  });
});

describe("docTypesHeld", () => {
  const names: Record<string, string> = {
    tax_document: "Tax document",
    bank_statement: "Bank statement",
    contract: "Contract",
  };
  const nameOf = (type: string) => names[type] ?? type;
  const held = (...types: Array<string | null>) =>
    types.map((documentType) => ({ documentType }));

  it.each([
    {
      name: "the types the library holds, once each, by name",
      docs: held(
        "tax_document",
        "contract",
        null,
        "tax_document",
        "bank_statement",
      ),
      chosen: null,
      want: ["bank_statement", "contract", "tax_document"],
    },
    {
      name: "a type of the user's own by its key",
      docs: held("warranty", "contract"),
      chosen: null,
      want: ["contract", "warranty"],
    },
    {
      name: "the chosen type no document holds any more",
      docs: held("contract"),
      chosen: "passport",
      want: ["contract", "passport"],
    },
    {
      name: "nothing for a library without types",
      docs: held(null),
      chosen: null,
      want: [],
    },
  ])("offers $name", ({ docs, chosen, want }) => {
    expect(docTypesHeld(docs, chosen, nameOf)).toEqual(want);
  });
});
