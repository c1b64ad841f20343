import { describe, expect, it } from "vitest";
import {
  addAdditional,
  confidenceOf,
  fieldRows,
  readStoredFields,
  rejectRow,
  setRowValue,
  withTypedTag,
} from "./fields";

describe("confidenceOf", () => {
  it.each([
    [
      "blank value",
      { value: "  ", confidence: 1, needsReview: false },
      "unknown",
    ],
    [
      "from the user",
      {
        value: "x",
        confidence: 0.1,
        needsReview: true,
        source: "user" as const,
      },
      "confirmed",
    ],
    [
      "marked for review",
      { value: "x", confidence: 0.99, needsReview: true },
      "needs_review",
    ],
    [
      "at the boundary",
      { value: "x", confidence: 0.85, needsReview: false },
      "high",
    ],
    [
      "just below",
      { value: "x", confidence: 0.849, needsReview: false },
      "needs_review",
    ],
    [
      "no confidence",
      { value: "x", confidence: 0, needsReview: false },
      "unknown",
    ],
  ])("%s", (_name, entry, want) => {
    expect(confidenceOf(entry)).toBe(want);
  });
});

describe("field rows", () => {
  const stored = {
    addresses: [{ value: "1 rue Haute", confidence: 0.9, needsReview: false }],
    names: [{ value: "Marie Dupont", confidence: 0.9, needsReview: false }],
    idNumbers: [
      { value: "X123", confidence: 0.9, needsReview: false, page: 2 },
    ],
    dates: [{ value: "2O29-O3-l2", confidence: 0.4, needsReview: true }],
    amounts: [],
    expiryDate: { value: "2030-01-01", confidence: 0.9, needsReview: false },
    additional: [
      {
        key: "school",
        label: "School",
        field: {
          value: "UdeM",
          confidence: 0.85,
          needsReview: true,
          source: "ai",
        },
      },
    ],
  };

  it("come in the viewer's order, not the storage order", () => {
    const rows = fieldRows(readStoredFields(stored));
    expect(rows.map((r) => r.category)).toEqual([
      "names",
      "dates",
      "idNumbers",
      "addresses",
      "expiryDate",
      "additional",
    ]);
    expect(rows.at(-1)?.label).toBe("School");
  });

  it("accepting a value confirms it and keeps the entry's other members", () => {
    const fields = readStoredFields(stored);
    const next = setRowValue(
      fields,
      { category: "idNumbers", index: 0 },
      "X124",
    );
    expect(next.idNumbers[0]).toEqual({
      value: "X124",
      confidence: 1,
      needsReview: false,
      source: "user",
      page: 2,
    });
    const dated = setRowValue(
      fields,
      { category: "dates", index: 0 },
      "2029-03-12",
    );
    expect(confidenceOf(dated.dates[0])).toBe("confirmed");
    const extra = setRowValue(
      fields,
      { category: "additional", index: 0 },
      "McGill",
    );
    expect(extra.additional?.[0]).toMatchObject({
      key: "school",
      field: { value: "McGill", source: "user" },
    });
  });

  it("rejecting an absent expiry date makes an empty entry to review", () => {
    const next = rejectRow(readStoredFields({}), {
      category: "expiryDate",
      index: 0,
    });
    expect(next.expiryDate).toEqual({
      value: "",
      confidence: 0,
      needsReview: true,
    });
  });

  it.each([
    [
      "a label added twice",
      ["Student ID", "Student ID"],
      ["student_id", "student_id_2"],
    ],
    ["three times", ["a", "A", "a!"], ["a", "a_2", "a_3"]],
    ["a label without ASCII letters", ["日期"], ["field"]],
  ])("keys: %s", (_name, labels, keys) => {
    let fields = readStoredFields({});
    for (const label of labels) fields = addAdditional(fields, label, "v");
    expect(fields.additional?.map((a) => a.key)).toEqual(keys);
  });
});

describe("typed tags", () => {
  it.each([
    ["Urgent Review!", [], ["urgent_review"]],
    ["Urgent Review!", ["urgent_review"], null],
    ["  !! ", [], null],
  ])("%s after %j", (text, tags, want) => {
    expect(withTypedTag(tags, text)).toEqual(want);
  });
});
