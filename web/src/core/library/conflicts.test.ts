import { describe, expect, it } from "vitest";
import {
  acknowledgedConflicts,
  detectConflicts,
  unresolvedConflicts,
} from "./conflicts";
import { testDoc, value } from "../testing/testDocument";

const withEmails = (id: string, emails: string[], ocrStatus = "done") =>
  testDoc({
    id,
    filename: `${id}.pdf`,
    ocrStatus,
    extractedFields: { emails: emails.map((e) => value(e)) },
  });

describe("detectConflicts", () => {
  it("addresses that differ only in case and spaces are one", () => {
    const docs = [
      withEmails("d1", ["Ann@Example.com"]),
      withEmails("d2", [" ann@example.com "]),
    ];
    expect(detectConflicts(docs)).toEqual([]);
  });

  it("two addresses give one conflict sorted by value", () => {
    const docs = [
      withEmails("d1", ["b@x.org"]),
      withEmails("d2", ["A@x.org", "b@x.org"]),
    ];
    expect(detectConflicts(docs)).toEqual([
      {
        id: "email:a@x.org|b@x.org",
        label: "Email address",
        fieldType: "email",
        entries: [
          { value: "A@x.org", docId: "d2", filename: "d2.pdf" },
          { value: "b@x.org", docId: "d1", filename: "d1.pdf" },
        ],
      },
    ]);
  });

  it("only processed documents count, and one alone never conflicts", () => {
    expect(
      detectConflicts([
        withEmails("d1", ["a@x.org", "b@x.org"]),
        withEmails("d2", ["c@x.org"], "pending"),
      ]),
    ).toEqual([]);
  });

  it("ignores values too short to be addresses", () => {
    const docs = [withEmails("d1", ["a@x.org"]), withEmails("d2", [" x "])];
    expect(detectConflicts(docs)).toEqual([]);
  });
});

describe("resolutions", () => {
  const conflicts = detectConflicts([
    withEmails("d1", ["a@x.org"]),
    withEmails("d2", ["b@x.org"]),
  ]);
  const id = conflicts[0].id;

  it.each([
    { decision: "later", open: 0, acknowledged: 0 },
    { decision: "keep_both", open: 0, acknowledged: 1 },
    { decision: "verified", open: 0, acknowledged: 1 },
    { decision: "choose", open: 0, acknowledged: 0 },
  ])("$decision", ({ decision, open, acknowledged }) => {
    const resolutions = [{ signature: id, decision }];
    expect(unresolvedConflicts(conflicts, resolutions)).toHaveLength(open);
    expect(acknowledgedConflicts(conflicts, resolutions)).toHaveLength(
      acknowledged,
    );
  });

  it("a new address makes a new, open conflict", () => {
    const changed = detectConflicts([
      withEmails("d1", ["a@x.org"]),
      withEmails("d2", ["c@x.org"]),
    ]);
    expect(unresolvedConflicts(changed, [{ signature: id }])).toHaveLength(1);
  });
});
