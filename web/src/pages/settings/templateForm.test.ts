import { describe, expect, it } from "vitest";
import {
  fieldKeys,
  fieldsToSend,
  requiredDocsToSend,
  templateCounts,
  typedKey,
} from "./templateForm";

describe("fieldKeys", () => {
  it.each([
    {
      name: "words and punctuation",
      labels: ["Date of Birth!"],
      want: ["date_of_birth"],
    },
    {
      name: "Chinese labels stay apart",
      labels: ["出生日期", "护照号码"],
      want: ["field", "field_2"],
    },
    {
      name: "a repeated key",
      labels: ["Name", "name", "NAME"],
      want: ["name", "name_2", "name_3"],
    },
    {
      name: "a numbered key taken before",
      labels: ["a_2", "a", "a"],
      want: ["a_2", "a", "a_3"],
    },
    {
      name: "cut at 32 characters",
      labels: ["x".repeat(40)],
      want: ["x".repeat(32)],
    },
  ])("$name", ({ labels, want }) => {
    expect(fieldKeys(labels)).toEqual(want);
  });
});

describe("what a new template sends", () => {
  it("drops required-document rows lacking a key or a label", () => {
    expect(
      requiredDocsToSend([
        { documentType: "passport", label: " Passport ", required: true },
        { documentType: "", label: "Visa", required: true },
        { documentType: "permit", label: "   ", required: false },
        { documentType: " contract ", label: "Contract", required: false },
      ]),
    ).toEqual([
      { label: "Passport", documentType: "passport", required: true },
      { label: "Contract", documentType: "contract", required: false },
    ]);
  });

  it("keys the fields with a label and skips the blank ones", () => {
    expect(
      fieldsToSend([
        { label: "  Home Phone ", type: "phone", required: true },
        { label: " ", type: "text", required: false },
        { label: "电话", type: "phone", required: false },
      ]),
    ).toEqual([
      { key: "home_phone", label: "Home Phone", type: "phone", required: true },
      { key: "field", label: "电话", type: "phone", required: false },
    ]);
  });

  it("turns a typed key to lower case with blanks as underscores", () => {
    expect(typedKey("Work  Permit")).toBe("work_permit");
  });

  it("counts only required documents marked required", () => {
    expect(
      templateCounts({
        fields: [{ key: "a" }, { key: "b" }],
        requiredDocuments: [
          { required: true },
          { required: false },
          { required: true },
        ],
      }),
    ).toEqual({ fields: 2, requiredDocs: 2 });
  });
});
