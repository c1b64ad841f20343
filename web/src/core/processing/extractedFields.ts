// The key facts of a document, kept as JSON text in its `extracted_fields`:
// what the sidecar's extraction found, and further fields from the language
// model or the user. Also the texts built from them for the vector index.
import type { Document, Json } from "../bridge/types";

export interface ExtractedValue {
  value: string;
  confidence: number; // 0 to 1
  needsReview: boolean;
  source?: "ai" | "user";
}

export interface AdditionalField {
  key: string; // snake_case ASCII
  label: string; // in the document's language
  field: ExtractedValue;
}

export const VALUE_LISTS = [
  "names",
  "emails",
  "phones",
  "addresses",
  "dates",
  "amounts",
  "idNumbers",
] as const;

export type ValueList = (typeof VALUE_LISTS)[number];

export type ExtractedFields = Record<ValueList, ExtractedValue[]> & {
  expiryDate?: ExtractedValue;
  issuingAuthority?: ExtractedValue;
  additional?: AdditionalField[];
};

// Discovered fields are suggestions the user should look at.
export const DISCOVERED_CONFIDENCE = 0.85;

export function emptyExtractedFields(): ExtractedFields {
  return {
    names: [],
    emails: [],
    phones: [],
    addresses: [],
    dates: [],
    amounts: [],
    idNumbers: [],
  };
}

type Loose = Record<string, unknown>;

const isObject = (value: unknown): value is Loose =>
  value !== null && typeof value === "object" && !Array.isArray(value);

function normalizeValue(entry: Loose): ExtractedValue {
  const confidence =
    entry.confidence === undefined || entry.confidence === null
      ? 0
      : Number(entry.confidence);
  return {
    value:
      entry.value === undefined || entry.value === null
        ? ""
        : String(entry.value),
    confidence: Number.isFinite(confidence) ? confidence : 0,
    needsReview: Boolean(entry.needs_review ?? entry.needsReview ?? false),
  };
}

const normalizeList = (list: unknown): ExtractedValue[] =>
  Array.isArray(list) ? list.filter(isObject).map(normalizeValue) : [];

// The sidecar's extraction reply as `ExtractedFields`, without `additional`.
// Its keys are snake_case; a few replies use camelCase for two of them.
export function normalizeExtractedFields(reply: unknown): ExtractedFields {
  const r: Loose = isObject(reply) ? reply : {};
  const fields: ExtractedFields = {
    names: normalizeList(r.names),
    emails: normalizeList(r.emails),
    phones: normalizeList(r.phones),
    addresses: normalizeList(r.addresses),
    dates: normalizeList(r.dates),
    amounts: normalizeList(r.amounts),
    idNumbers: normalizeList(r.id_numbers ?? r.idNumbers),
  };
  if (isObject(r.expiry_date))
    fields.expiryDate = normalizeValue(r.expiry_date);
  if (isObject(r.issuing_authority))
    fields.issuingAuthority = normalizeValue(r.issuing_authority);
  return fields;
}

// ---- Reading a stored record, whatever state it is in ----

const storedValue = (entry: unknown): string =>
  isObject(entry) && typeof entry.value === "string" ? entry.value : "";

// The values of one list of a stored record with their review marks; entries
// that are not objects are left out.
export function storedValues(
  fields: Json | undefined,
  list: ValueList,
): { value: string; needsReview: boolean }[] {
  const entries = isObject(fields) ? fields[list] : undefined;
  if (!Array.isArray(entries)) return [];
  return (entries as unknown[]).filter(isObject).map((entry) => ({
    value: storedValue(entry),
    needsReview: Boolean(entry.needsReview ?? entry.needs_review ?? false),
  }));
}

// The additional fields of a stored record as key and value.
export function storedAdditionalValues(
  fields: Json | undefined,
): { key: string; value: string; needsReview: boolean }[] {
  if (!isObject(fields) || !Array.isArray(fields.additional)) return [];
  return (fields.additional as unknown[]).filter(isObject).map((extra) => ({
    key: typeof extra.key === "string" ? extra.key : "",
    value: storedValue(extra.field),
    needsReview: isObject(extra.field) && Boolean(extra.field.needsReview),
  }));
}

// The expiry value of a stored record; empty when there is none.
export function storedExpiryValue(fields: Json | undefined): string {
  return isObject(fields) ? storedValue(fields.expiryDate) : "";
}

function storedFieldLines(fields: Json | undefined): string[] {
  if (!isObject(fields)) return [];
  const lines: string[] = [];
  for (const list of VALUE_LISTS) {
    const entries = fields[list];
    if (Array.isArray(entries)) lines.push(...entries.map(storedValue));
  }
  lines.push(storedValue(fields.expiryDate));
  lines.push(storedValue(fields.issuingAuthority));
  if (Array.isArray(fields.additional)) {
    for (const extra of fields.additional) {
      if (!isObject(extra)) continue;
      lines.push(typeof extra.label === "string" ? extra.label : "");
      lines.push(storedValue(extra.field));
    }
  }
  return lines;
}

type TextSource = Pick<
  Document,
  | "title"
  | "description"
  | "summary"
  | "autoTags"
  | "extractedFields"
  | "ocrText"
>;

function joinPresent(lines: (string | null | undefined)[]): string {
  return lines.filter((line): line is string => !!line).join("\n");
}

// What the vector index keeps about a document beside its text: title,
// description, summary, tags and every extracted value, one per line.
export function buildDocumentMetaText(doc: TextSource): string {
  return joinPresent([
    doc.title,
    doc.description,
    doc.summary,
    (doc.autoTags ?? []).join(" "),
    ...storedFieldLines(doc.extractedFields),
  ]);
}

// The same with the extracted text after the description, for a document
// whose text alone does not say enough.
export function buildDocumentSearchText(doc: TextSource): string {
  return joinPresent([
    doc.title,
    doc.description,
    doc.ocrText,
    doc.summary,
    (doc.autoTags ?? []).join(" "),
    ...storedFieldLines(doc.extractedFields),
  ]);
}

export function discoveredToAdditional(
  discovered: readonly { key: string; label: string; value: string }[],
): AdditionalField[] {
  return discovered.map(({ key, label, value }) => ({
    key,
    label,
    field: {
      value,
      confidence: DISCOVERED_CONFIDENCE,
      needsReview: true,
      source: "ai",
    },
  }));
}
