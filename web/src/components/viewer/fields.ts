// The viewer's rows of a document's key facts: what the pipeline or the user
// stored, in a fixed order, with how far each value can be trusted, and the
// changes the user makes to them.
import type { Json } from "../../core/bridge/types";
import type {
  AdditionalField,
  ExtractedFields,
  ExtractedValue,
  ValueList,
} from "../../core/processing/extractedFields";

// The order the rows are shown in; not the storage order of the lists.
export const FIELD_ROW_LISTS = [
  "names",
  "emails",
  "phones",
  "dates",
  "amounts",
  "idNumbers",
  "addresses",
] as const satisfies readonly ValueList[];

export type FieldCategory = ValueList | "expiryDate" | "additional";

export interface FieldRow {
  category: FieldCategory;
  index: number; // position in its list (0 for the expiry date)
  label: string; // a translation key, or the additional field's own label
  labelIsKey: boolean;
  entry: ExtractedValue;
}

export const HIGH_CONFIDENCE = 0.85;

export type Confidence = "unknown" | "confirmed" | "needs_review" | "high";

export function confidenceOf(entry: ExtractedValue | undefined): Confidence {
  if (!entry || entry.value.trim() === "") return "unknown";
  if (entry.source === "user") return "confirmed";
  if (entry.needsReview) return "needs_review";
  if (entry.confidence >= HIGH_CONFIDENCE) return "high";
  if (entry.confidence > 0) return "needs_review";
  return "unknown";
}

type Loose = Record<string, unknown>;
const isObject = (value: unknown): value is Loose =>
  value !== null && typeof value === "object" && !Array.isArray(value);

function readValue(entry: unknown): ExtractedValue {
  const e: Loose = isObject(entry) ? entry : {};
  const confidence = Number(e.confidence ?? 0);
  const value: ExtractedValue = {
    ...(e as object),
    value:
      typeof e.value === "string"
        ? e.value
        : e.value == null
          ? ""
          : String(e.value),
    confidence: Number.isFinite(confidence) ? confidence : 0,
    needsReview: Boolean(e.needsReview ?? e.needs_review ?? false),
  };
  if (e.source === "user" || e.source === "ai") value.source = e.source;
  return value;
}

// A stored record as it is, whatever state it is in; unknown members stay.
export function readStoredFields(stored: Json | undefined): ExtractedFields {
  const r: Loose = isObject(stored) ? stored : {};
  const list = (key: string) =>
    Array.isArray(r[key]) ? (r[key] as unknown[]).map(readValue) : [];
  const fields: ExtractedFields = {
    ...(r as object),
    names: list("names"),
    emails: list("emails"),
    phones: list("phones"),
    addresses: list("addresses"),
    dates: list("dates"),
    amounts: list("amounts"),
    idNumbers: list("idNumbers"),
  };
  if (isObject(r.expiryDate)) fields.expiryDate = readValue(r.expiryDate);
  else delete fields.expiryDate;
  fields.additional = Array.isArray(r.additional)
    ? r.additional.filter(isObject).map((a) => ({
        key: typeof a.key === "string" ? a.key : "",
        label: typeof a.label === "string" ? a.label : "",
        field: readValue(a.field),
      }))
    : [];
  return fields;
}

const LIST_LABELS: Record<(typeof FIELD_ROW_LISTS)[number], string> = {
  names: "viewer.field_name",
  emails: "viewer.field_email",
  phones: "viewer.field_phone",
  dates: "viewer.field_date",
  amounts: "viewer.field_amount",
  idNumbers: "viewer.field_id",
  addresses: "viewer.field_address",
};

export function fieldRows(fields: ExtractedFields): FieldRow[] {
  const rows: FieldRow[] = [];
  for (const list of FIELD_ROW_LISTS)
    fields[list].forEach((entry, index) =>
      rows.push({
        category: list,
        index,
        label: LIST_LABELS[list],
        labelIsKey: true,
        entry,
      }),
    );
  if (fields.expiryDate)
    rows.push({
      category: "expiryDate",
      index: 0,
      label: "viewer.field_expiry",
      labelIsKey: true,
      entry: fields.expiryDate,
    });
  (fields.additional ?? []).forEach((extra, index) =>
    rows.push({
      category: "additional",
      index,
      label: extra.label,
      labelIsKey: false,
      entry: extra.field,
    }),
  );
  return rows;
}

export const rowId = (row: Pick<FieldRow, "category" | "index">) =>
  `${row.category}:${row.index}`;

export const isDateRow = (row: Pick<FieldRow, "category">) =>
  row.category === "dates" || row.category === "expiryDate";

// Replaces the row's entry through `change`; the rest of the record stays.
function withEntry(
  fields: ExtractedFields,
  row: Pick<FieldRow, "category" | "index">,
  change: (entry: ExtractedValue) => ExtractedValue,
): ExtractedFields {
  if (row.category === "expiryDate") {
    return {
      ...fields,
      expiryDate: change(
        fields.expiryDate ?? { value: "", confidence: 0, needsReview: false },
      ),
    };
  }
  if (row.category === "additional") {
    const additional = (fields.additional ?? []).map((extra, i) =>
      i === row.index ? { ...extra, field: change(extra.field) } : extra,
    );
    return { ...fields, additional };
  }
  const list = fields[row.category].map((entry, i) =>
    i === row.index ? change(entry) : entry,
  );
  return { ...fields, [row.category]: list };
}

export const confirmedValue = (value: string): ExtractedValue => ({
  value,
  confidence: 1,
  needsReview: false,
  source: "user",
});

// The user's value: confirmed, from the user. The expiry date is replaced
// whole; a list entry keeps its other members.
export function setRowValue(
  fields: ExtractedFields,
  row: Pick<FieldRow, "category" | "index">,
  value: string,
): ExtractedFields {
  if (row.category === "expiryDate")
    return { ...fields, expiryDate: confirmedValue(value) };
  return withEntry(fields, row, (entry) => ({
    ...entry,
    ...confirmedValue(value),
  }));
}

export function rejectRow(
  fields: ExtractedFields,
  row: Pick<FieldRow, "category" | "index">,
): ExtractedFields {
  return withEntry(fields, row, (entry) => ({
    ...entry,
    value: "",
    confidence: 0,
    needsReview: true,
  }));
}

export function deleteAdditional(
  fields: ExtractedFields,
  index: number,
): ExtractedFields {
  return {
    ...fields,
    additional: (fields.additional ?? []).filter((_, i) => i !== index),
  };
}

// Lower-case ASCII words joined by "_"; empty when none is left.
export function snakeWords(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "_")
    .replace(/^_+|_+$/g, "");
}

// The key of a new field: its label in snake case ("field" when nothing is
// left), with "_2", "_3"… while another field holds it.
export function additionalFieldKey(
  label: string,
  existing: readonly AdditionalField[],
): string {
  const base = snakeWords(label) || "field";
  const taken = new Set(existing.map((extra) => extra.key));
  if (!taken.has(base)) return base;
  let n = 2;
  while (taken.has(`${base}_${n}`)) n += 1;
  return `${base}_${n}`;
}

export function addAdditional(
  fields: ExtractedFields,
  label: string,
  value: string,
): ExtractedFields {
  const additional = fields.additional ?? [];
  return {
    ...fields,
    additional: [
      ...additional,
      {
        key: additionalFieldKey(label, additional),
        label: label.trim(),
        field: confirmedValue(value.trim()),
      },
    ],
  };
}

// The tags after the user typed `text`; unchanged when it makes no new tag.
export function withTypedTag(
  tags: readonly string[],
  text: string,
): string[] | null {
  const tag = snakeWords(text);
  if (tag === "" || tags.includes(tag)) return null;
  return [...tags, tag];
}
