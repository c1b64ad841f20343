import { describe, expect, it } from "vitest";
import type { ActivityEntry } from "../../core/bridge/types";
import { testDoc, value } from "../../core/testing/testDocument";
import {
  checklistPercent,
  collapseActivity,
  composition,
  extractedCounts,
  identityFacts,
  keyDates,
  missingCount,
  needsConfirmationCount,
  showsFieldNudge,
} from "./overview";

describe("identityFacts", () => {
  const docs = [
    testDoc({
      id: "d1",
      filename: "one.pdf",
      extractedFields: {
        names: [value(" Marie  Curie ")],
        emails: [value("m@c.fr", true)],
        phones: [value("+33 (1) 23-45")],
      },
    }),
    testDoc({
      id: "d2",
      filename: "two.pdf",
      extractedFields: {
        names: [value("marie curie"), value("Pierre Curie")],
        phones: [value("+33123 45")],
      },
    }),
    testDoc({
      id: "d3",
      ocrStatus: "pending",
      extractedFields: { names: [value("Pierre Curie")] },
    }),
  ];

  it("one name spelt two ways is one fact of two documents", () => {
    expect(identityFacts(docs, {})).toEqual([
      {
        key: "name",
        value: "Marie  Curie",
        docCount: 2,
        sourceDocId: "d1",
        sourceFilename: "one.pdf",
        alternates: 1,
      },
      {
        key: "phone",
        value: "+33 (1) 23-45",
        docCount: 2,
        sourceDocId: "d1",
        sourceFilename: "one.pdf",
        alternates: 0,
      },
    ]);
  });

  it.each([
    { field: "employer_name", covered: false },
    { field: "client_name", covered: true },
    { field: "contact_email", covered: false },
  ])(
    "a filled field $field covers the name: $covered",
    ({ field, covered }) => {
      const kinds = identityFacts(docs, { [field]: "x" }).map((f) => f.key);
      expect(kinds.includes("name")).toBe(!covered);
    },
  );

  it("an e-mail field covers the e-mail fact; a blank field covers nothing", () => {
    const withEmail = [
      testDoc({ extractedFields: { emails: [value("a@b.org")] } }),
    ];
    expect(identityFacts(withEmail, { contact_email: "x" })).toEqual([]);
    expect(identityFacts(withEmail, { contact_email: " " })).toHaveLength(1);
  });
});

describe("keyDates", () => {
  // Late in the evening of the 15th wherever the tests run.
  const now = new Date(2026, 5, 15, 23, 30);
  const expiring = (
    id: string,
    documentType: string | null,
    expiryDate: string,
    fileDate: string | null,
    uploadedAt = "2026-01-01T00:00:00+00:00",
  ) => testDoc({ id, documentType, expiryDate, fileDate, uploadedAt });

  it("the newer of two passports stands for both", () => {
    const dates = keyDates(
      [
        expiring("old", "passport", "2026-07-01", "2016-07-01"),
        expiring("new", "passport", "2036-07-01", null, "2026-07-02T00:00:00Z"),
      ],
      now,
    );
    expect(dates.map((d) => d.docId)).toEqual(["new"]);
  });

  it("two documents of type other both count, soonest first", () => {
    const dates = keyDates(
      [
        expiring("b", "other", "2026-09-01", "2026-01-01"),
        expiring("a", "other", "2026-07-01", "2026-02-01"),
      ],
      now,
    );
    expect(dates.map((d) => d.docId)).toEqual(["a", "b"]);
  });

  it.each([
    { expiry: "2026-06-15", days: 0 },
    { expiry: "2026-06-10", days: -5 },
    { expiry: "2026-07-15", days: 30 },
  ])("$expiry is $days days away from the local day", ({ expiry, days }) => {
    expect(keyDates([expiring("d", null, expiry, null)], now)[0].days).toBe(
      days,
    );
  });

  it("documents not yet processed give none", () => {
    const doc = testDoc({ expiryDate: "2026-07-01", ocrStatus: "processing" });
    expect(keyDates([doc], now)).toEqual([]);
  });
});

describe("composition", () => {
  it("counts types, largest first, with the span of years", () => {
    const c = composition([
      testDoc({ documentType: "invoice", fileDate: "2019-03-01" }),
      testDoc({ documentType: null, uploadedAt: "2024-01-01T00:00:00Z" }),
      testDoc({ documentType: "invoice", fileDate: "0001-01-01" }),
      testDoc({ documentType: "contract", fileDate: "2021-05-05" }),
    ]);
    expect(c).toEqual({
      total: 4,
      entries: [
        { type: "invoice", count: 2 },
        { type: "", count: 1 },
        { type: "contract", count: 1 },
      ],
      years: [2019, 2024],
    });
  });
});

describe("counts of extracted values", () => {
  const fields = {
    names: [value("a"), value("b", true)],
    dates: [value("2020-01-01")],
    expiryDate: { value: "2030-01-01", needsReview: true },
    issuingAuthority: { value: "Prefecture", needsReview: true },
    additional: [{ key: "k", label: "K", field: value("v", true) }],
  };

  it("a row counts lists, expiry date and additional fields", () => {
    expect(extractedCounts(fields)).toEqual({ total: 5, review: 3 });
  });

  it("confirmation counts the issuing authority as well", () => {
    expect(
      needsConfirmationCount([
        testDoc({ extractedFields: fields }),
        testDoc({ extractedFields: null }),
      ]),
    ).toBe(4);
  });
});

describe("showsFieldNudge", () => {
  const template = ["a", "b", "c", "d"].map((key) => ({ key }));
  it.each<{
    filled: Record<string, string>;
    dismissed: boolean;
    shown: boolean;
  }>([
    { filled: { a: "x" }, dismissed: false, shown: true },
    { filled: { a: "x", b: " y " }, dismissed: false, shown: false },
    { filled: { a: "x", b: " " }, dismissed: false, shown: true },
    { filled: {}, dismissed: true, shown: false },
  ])("$filled dismissed=$dismissed", ({ filled, dismissed, shown }) => {
    expect(showsFieldNudge(template, filled, dismissed)).toBe(shown);
  });
  it("a template without fields never nudges", () => {
    expect(showsFieldNudge([], {}, false)).toBe(false);
  });
});

describe("checklist", () => {
  const entries = [
    { documentType: "passport", label: "P", required: true },
    { documentType: "permit", label: "W", required: true },
    { documentType: "invoice", label: "I", required: false },
  ];
  it("all required entries not applicable is complete", () => {
    const na = new Set(["passport", "permit"]);
    expect(checklistPercent(entries, new Set(), na)).toBe(100);
    expect(missingCount(entries, new Set(), na)).toBe(0);
  });
  it("counts present and not applicable, required only", () => {
    expect(
      checklistPercent(entries, new Set(["invoice", "passport"]), new Set()),
    ).toBe(50);
    expect(missingCount(entries, new Set(["invoice"]), new Set())).toBe(2);
  });
  it("a list without required entries is complete", () => {
    expect(checklistPercent([entries[2]], new Set(), new Set())).toBe(100);
  });
});

describe("collapseActivity", () => {
  const entry = (id: string, kind: string, filename: string) =>
    ({
      id,
      kind,
      detail: { filename },
      createdAt: "",
    }) as unknown as ActivityEntry;
  it("joins neighbours of the same kind and summary only", () => {
    const rows = collapseActivity([
      entry("1", "file_added", "a"),
      entry("2", "file_added", "a"),
      entry("3", "file_added", "b"),
      entry("4", "file_added", "a"),
    ]);
    expect(rows.map((r) => [r.entry.id, r.repeat])).toEqual([
      ["1", 2],
      ["3", 1],
      ["4", 1],
    ]);
  });
});
