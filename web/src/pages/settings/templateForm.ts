// The new-template form's rows and what of them is sent.
import type { Json } from "../../core/bridge/types";

export const FIELD_TYPES = ["text", "email", "phone", "date"] as const;
export type FieldType = (typeof FIELD_TYPES)[number];

export const ARCHIVE_TYPES = ["person", "company", "case", "custom"] as const;

export interface RequiredDocRow {
  documentType: string;
  label: string;
  required: boolean;
}

export interface FieldRow {
  label: string;
  type: FieldType;
  required: boolean;
}

export const MAX_KEY_CHARS = 32;

// What a typed type key becomes at once: lower case, blanks as "_".
export function typedKey(text: string): string {
  return text.toLowerCase().replace(/\s+/g, "_");
}

// A key out of free text: lower case, blanks as "_", anything but a-z, 0-9
// and "_" dropped, at most 32 characters.
export function slugKey(text: string): string {
  return typedKey(text.trim())
    .replace(/[^a-z0-9_]/g, "")
    .slice(0, MAX_KEY_CHARS);
}

// Field keys of a template: labels in other scripts leave nothing, so an
// empty key reads "field", and a key taken before gets "_2", "_3"…
export function fieldKeys(labels: readonly string[]): string[] {
  const taken = new Set<string>();
  return labels.map((label) => {
    const base = slugKey(label) || "field";
    let key = base;
    for (let n = 2; taken.has(key); n += 1) key = `${base}_${n}`;
    taken.add(key);
    return key;
  });
}

export function requiredDocsToSend(rows: readonly RequiredDocRow[]): Json[] {
  return rows
    .map((row) => ({
      label: row.label.trim(),
      documentType: row.documentType.trim(),
      required: row.required,
    }))
    .filter((row) => row.label !== "" && row.documentType !== "");
}

export function fieldsToSend(rows: readonly FieldRow[]): Json[] {
  const kept = rows
    .map((row) => ({ ...row, label: row.label.trim() }))
    .filter((row) => row.label !== "");
  const keys = fieldKeys(kept.map((row) => row.label));
  return kept.map((row, i) => ({
    key: keys[i]!,
    label: row.label,
    type: row.type,
    required: row.required,
  }));
}

// Counts a stored template shows: its fields and its required documents.
export function templateCounts(template: {
  fields: Json;
  requiredDocuments: Json;
}): { fields: number; requiredDocs: number } {
  const list = (value: Json) => (Array.isArray(value) ? value : []);
  return {
    fields: list(template.fields).length,
    requiredDocs: list(template.requiredDocuments).filter(
      (doc) =>
        doc !== null &&
        typeof doc === "object" &&
        (doc as Record<string, unknown>).required === true,
    ).length,
  };
}
