import { describe, expect, it } from "vitest";
import type { Template } from "../bridge/types";
import en from "../../i18n/en.json";
import {
  builtInTemplates,
  fieldsOf,
  requiredDocumentsOf,
  templatesForType,
} from "./templates";

function lookup(key: string): unknown {
  return key
    .split(".")
    .reduce<unknown>(
      (node, part) => (node as Record<string, unknown> | undefined)?.[part],
      en,
    );
}

describe("builtInTemplates", () => {
  it("names every template, field and document with an English text", () => {
    for (const template of builtInTemplates) {
      const keys = [
        template.name,
        ...fieldsOf(template).map((f) => f.label),
        ...requiredDocumentsOf(template).map((d) => d.label),
      ];
      for (const key of keys) expect(typeof lookup(key), key).toBe("string");
    }
  });

  it.each([
    [
      "person",
      [
        "immigration-client",
        "employee",
        "medical-patient",
        "legal-client",
        "tax-client",
        "real-estate-client",
        "insurance-client",
        "student",
        "freelancer-client",
      ],
    ],
    ["company", ["supplier"]],
    ["case", ["immigration-case", "legal-case"]],
    ["custom", []],
  ])("offers %s archives their templates in order", (type, ids) => {
    expect(templatesForType(type).map((t) => t.id)).toEqual(ids);
  });
});

describe("user templates", () => {
  it("read only well-formed entries, required unless marked otherwise", () => {
    const template: Template = {
      id: "u",
      name: "Mine",
      type: "person",
      isBuiltIn: false,
      fields: [{ key: "k", label: "K" }, { label: "no key" }, "junk"],
      requiredDocuments: [
        { label: "Deed", documentType: "deed" },
        { label: "Map", documentType: "map", required: false },
        { label: 3, documentType: "x" },
      ],
    };
    expect(requiredDocumentsOf(template)).toEqual([
      { label: "Deed", documentType: "deed", required: true },
      { label: "Map", documentType: "map", required: false },
    ]);
    expect(fieldsOf(template).map((f) => f.key)).toEqual(["k"]);
    expect(
      requiredDocumentsOf({ ...template, requiredDocuments: null }),
    ).toEqual([]);
  });
});
