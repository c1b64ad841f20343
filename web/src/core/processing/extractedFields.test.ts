import { describe, expect, it } from "vitest";
import {
  buildDocumentMetaText,
  buildDocumentSearchText,
  normalizeExtractedFields,
  storedExpiryValue,
} from "./extractedFields";
import type { Json } from "../bridge/types";

const EMPTY_LISTS = {
  names: [],
  emails: [],
  phones: [],
  addresses: [],
  dates: [],
  amounts: [],
  idNumbers: [],
};

describe("normalizeExtractedFields", () => {
  it.each([
    {
      name: "snake_case keys",
      reply: {
        names: [{ value: "Ana Li", confidence: 0.9, needs_review: false }],
        id_numbers: [{ value: "P123", confidence: 0.7, needs_review: true }],
        expiry_date: {
          value: "2030-01-31",
          confidence: 0.8,
          needs_review: true,
        },
        issuing_authority: { value: "IRCC", confidence: 0.6 },
        tokenized_text: "ana li p123",
      },
      want: {
        ...EMPTY_LISTS,
        names: [{ value: "Ana Li", confidence: 0.9, needsReview: false }],
        idNumbers: [{ value: "P123", confidence: 0.7, needsReview: true }],
        expiryDate: { value: "2030-01-31", confidence: 0.8, needsReview: true },
        issuingAuthority: {
          value: "IRCC",
          confidence: 0.6,
          needsReview: false,
        },
      },
    },
    {
      name: "camelCase idNumbers and needsReview",
      reply: {
        idNumbers: [{ value: "P123", confidence: 0.7, needsReview: true }],
        emails: [{ value: "a@b.c", confidence: 1, needsReview: false }],
      },
      want: {
        ...EMPTY_LISTS,
        idNumbers: [{ value: "P123", confidence: 0.7, needsReview: true }],
        emails: [{ value: "a@b.c", confidence: 1, needsReview: false }],
      },
    },
    {
      name: "snake_case wins over camelCase",
      reply: {
        id_numbers: [{ value: "A", needs_review: false, needsReview: true }],
        idNumbers: [{ value: "B" }],
      },
      want: {
        ...EMPTY_LISTS,
        idNumbers: [{ value: "A", confidence: 0, needsReview: false }],
      },
    },
    {
      name: "absent members and lists that are not lists",
      reply: { phones: "555", dates: [{}], amounts: null },
      want: {
        ...EMPTY_LISTS,
        dates: [{ value: "", confidence: 0, needsReview: false }],
      },
    },
    {
      name: "values that are not text",
      reply: { amounts: [{ value: 120.5, confidence: "0.5" }] },
      want: {
        ...EMPTY_LISTS,
        amounts: [{ value: "120.5", confidence: 0.5, needsReview: false }],
      },
    },
    { name: "a reply that is no object", reply: "oops", want: EMPTY_LISTS },
  ])("$name", ({ reply, want }) => {
    expect(normalizeExtractedFields(reply)).toEqual(want);
  });
});

describe("document texts for the vector index", () => {
  const fields: Json = {
    names: [{ value: "Ana Li" }, { value: "" }],
    emails: [{ value: "ana@example.com" }],
    phones: [],
    idNumbers: [{ value: "P123" }],
    expiryDate: { value: "2030-01-31" },
    issuingAuthority: { value: "" },
    additional: [
      { key: "permit_type", label: "Permit type", field: { value: "Study" } },
    ],
  };
  const doc = {
    title: "Study permit",
    description: null,
    summary: "A study permit.",
    autoTags: ["ircc", "study_permit"],
    extractedFields: fields,
    ocrText: "PERMIT TEXT",
  };

  it("lists what is present, one per line", () => {
    expect(buildDocumentMetaText(doc).split("\n")).toEqual([
      "Study permit",
      "A study permit.",
      "ircc study_permit",
      "Ana Li",
      "ana@example.com",
      "P123",
      "2030-01-31",
      "Permit type",
      "Study",
    ]);
  });

  it("puts the text after the description for search", () => {
    expect(
      buildDocumentSearchText({ ...doc, description: "Front page" })
        .split("\n")
        .slice(0, 4),
    ).toEqual(["Study permit", "Front page", "PERMIT TEXT", "A study permit."]);
  });

  it.each([
    { fields: {}, want: "" },
    { fields: "{}", want: "" },
    { fields: { expiryDate: { value: 20300131 } }, want: "" },
    { fields, want: "2030-01-31" },
  ])("reads the stored expiry of $fields", ({ fields, want }) => {
    expect(storedExpiryValue(fields as Json)).toBe(want);
  });

  it("is empty for a document without anything", () => {
    expect(
      buildDocumentMetaText({
        title: null,
        description: null,
        summary: null,
        autoTags: [],
        extractedFields: {},
        ocrText: null,
      }),
    ).toBe("");
  });
});
