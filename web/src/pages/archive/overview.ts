// What the archive's Overview gathers from its documents: the identity facts
// they agree on, the expiry dates that matter, the mix of types, what waits
// for a look, and the template's checklist and fields.
import type { ActivityEntry, Document, Json } from "../../core/bridge/types";
import { activitySummary } from "../../core/library/activity";
import { daysUntil } from "../../core/library/expiry";
import type {
  RequiredDocument,
  TemplateField,
} from "../../core/library/templates";
import {
  storedAdditionalValues,
  storedValues,
  VALUE_LISTS,
} from "../../core/processing/extractedFields";

export const FACT_KINDS = ["name", "email", "phone", "address"] as const;
export type FactKind = (typeof FACT_KINDS)[number];

export interface IdentityFact {
  key: FactKind;
  value: string;
  docCount: number;
  sourceDocId: string;
  sourceFilename: string;
  alternates: number;
}

const FACT_LISTS = {
  name: "names",
  email: "emails",
  phone: "phones",
  address: "addresses",
} as const;

const singleSpaced = (v: string) => v.trim().toLowerCase().replace(/\s+/g, " ");

const NORMALISE: Record<FactKind, (v: string) => string> = {
  name: singleSpaced,
  address: singleSpaced,
  email: (v) => v.trim().toLowerCase(),
  phone: (v) => v.trim().replace(/[^\d+]/g, ""),
};

type FactSource = Pick<
  Document,
  "id" | "filename" | "ocrStatus" | "extractedFields"
>;

interface FactGroup {
  value: string;
  docId: string;
  filename: string;
  docs: Set<string>;
}

function factOf(
  kind: FactKind,
  docs: readonly FactSource[],
): IdentityFact | null {
  const groups = new Map<string, FactGroup>();
  for (const doc of docs) {
    for (const v of storedValues(doc.extractedFields, FACT_LISTS[kind])) {
      if (v.needsReview) continue;
      const key = NORMALISE[kind](v.value);
      if (key.length < 2) continue;
      const group = groups.get(key) ?? {
        value: v.value.trim(),
        docId: doc.id,
        filename: doc.filename,
        docs: new Set<string>(),
      };
      group.docs.add(doc.id);
      groups.set(key, group);
    }
  }
  let best: FactGroup | null = null;
  for (const group of groups.values())
    if (!best || group.docs.size > best.docs.size) best = group;
  if (!best) return null;
  return {
    key: kind,
    value: best.value,
    docCount: best.docs.size,
    sourceDocId: best.docId,
    sourceFilename: best.filename,
    alternates: groups.size - 1,
  };
}

// Whether an archive field of this key already says what the fact says.
export function fieldCovers(fieldKey: string, kind: FactKind): boolean {
  const key = fieldKey.toLowerCase();
  switch (kind) {
    case "name":
      return (
        key.includes("name") &&
        ![
          "institution",
          "company",
          "program",
          "school",
          "organization",
          "employer",
        ].some((word) => key.includes(word))
      );
    case "email":
      return key.includes("email");
    case "phone":
      return ["phone", "tel", "mobile"].some((word) => key.includes(word));
    case "address":
      return key.includes("address");
  }
}

// The facts the processed documents agree on most, each shown only while no
// filled archive field covers its kind.
export function identityFacts(
  documents: readonly FactSource[],
  archiveFields: Readonly<Record<string, string>>,
): IdentityFact[] {
  const done = documents.filter((d) => d.ocrStatus === "done");
  const filledKeys = Object.entries(archiveFields)
    .filter(([, value]) => value.trim() !== "")
    .map(([key]) => key);
  return FACT_KINDS.flatMap((kind) => {
    if (filledKeys.some((key) => fieldCovers(key, kind))) return [];
    const fact = factOf(kind, done);
    return fact ? [fact] : [];
  });
}

export interface KeyDate {
  docId: string;
  label: string;
  documentType: string | null;
  expiryDate: string;
  days: number;
}

const documentDate = (d: Pick<Document, "fileDate" | "uploadedAt">) =>
  d.fileDate ?? d.uploadedAt;

// Expiry dates of processed documents, the newer document of a type standing
// for the older ones ("other" excepted), soonest first; days are counted from
// the user's own calendar day, as every other page counts them.
export function keyDates(
  documents: readonly Document[],
  now: Date = new Date(),
): KeyDate[] {
  const candidates = documents.filter(
    (d) => d.ocrStatus === "done" && d.expiryDate,
  );
  return candidates
    .filter(
      (d) =>
        !d.documentType ||
        d.documentType === "other" ||
        !candidates.some(
          (other) =>
            other.documentType === d.documentType &&
            documentDate(other) > documentDate(d),
        ),
    )
    .flatMap((d) => {
      const days = daysUntil(d.expiryDate!, now);
      return days === null
        ? []
        : [
            {
              docId: d.id,
              label: d.title || d.filename,
              documentType: d.documentType,
              expiryDate: d.expiryDate!,
              days,
            },
          ];
    })
    .sort((a, b) =>
      a.expiryDate < b.expiryDate ? -1 : a.expiryDate > b.expiryDate ? 1 : 0,
    );
}

export interface Composition {
  total: number;
  entries: { type: string; count: number }[];
  years: [number, number] | null;
}

export function composition(
  documents: readonly Pick<
    Document,
    "documentType" | "fileDate" | "uploadedAt"
  >[],
): Composition {
  const counts = new Map<string, number>();
  const years: number[] = [];
  for (const d of documents) {
    const type = d.documentType ?? "";
    counts.set(type, (counts.get(type) ?? 0) + 1);
    const year = Number(documentDate(d).slice(0, 4));
    if (year > 1900) years.push(year);
  }
  const entries = [...counts]
    .map(([type, count]) => ({ type, count }))
    .sort((a, b) => b.count - a.count || a.type.localeCompare(b.type));
  return {
    total: documents.length,
    entries,
    years: years.length > 0 ? [Math.min(...years), Math.max(...years)] : null,
  };
}

function isObject(v: Json | undefined): v is { [key: string]: Json } {
  return v !== null && typeof v === "object" && !Array.isArray(v);
}

// Extracted values marked for review across every list, the expiry date, the
// issuing authority and the additional fields.
export function reviewCount(fields: Json): number {
  const lists = VALUE_LISTS.flatMap((list) => storedValues(fields, list));
  const singles = isObject(fields)
    ? [fields.expiryDate, fields.issuingAuthority].filter(
        (v) => isObject(v) && Boolean(v.needsReview ?? v.needs_review),
      ).length
    : 0;
  return (
    lists.filter((v) => v.needsReview).length +
    singles +
    storedAdditionalValues(fields).filter((a) => a.needsReview).length
  );
}

export function needsConfirmationCount(
  documents: readonly Pick<Document, "extractedFields">[],
): number {
  return documents.reduce((sum, d) => sum + reviewCount(d.extractedFields), 0);
}

// The values a processed document's row counts as extracted: every list but
// the issuing authority, the expiry date and the additional fields.
export function extractedCounts(fields: Json): {
  total: number;
  review: number;
} {
  const values = [
    ...VALUE_LISTS.flatMap((list) => storedValues(fields, list)),
    ...storedAdditionalValues(fields),
  ];
  const expiry =
    isObject(fields) && isObject(fields.expiryDate) ? [fields.expiryDate] : [];
  return {
    total: values.length + expiry.length,
    review:
      values.filter((v) => v.needsReview).length +
      expiry.filter((v) => Boolean(v.needsReview ?? v.needs_review)).length,
  };
}

export function showsFieldNudge(
  templateFields: readonly Pick<TemplateField, "key">[],
  archiveFields: Readonly<Record<string, string>>,
  dismissed: boolean,
): boolean {
  if (templateFields.length === 0 || dismissed) return false;
  const filled = templateFields.filter(
    (f) => (archiveFields[f.key] ?? "").trim() !== "",
  ).length;
  return filled < templateFields.length / 2;
}

// The share of required entries that are present or not applicable.
export function checklistPercent(
  entries: readonly RequiredDocument[],
  presentTypes: ReadonlySet<string>,
  na: ReadonlySet<string>,
): number {
  const required = entries.filter((e) => e.required);
  if (required.length === 0) return 100;
  const met = required.filter(
    (e) => presentTypes.has(e.documentType) || na.has(e.documentType),
  ).length;
  return Math.round((met / required.length) * 100);
}

export function missingCount(
  entries: readonly RequiredDocument[],
  presentTypes: ReadonlySet<string>,
  na: ReadonlySet<string>,
): number {
  return entries.filter(
    (e) =>
      e.required &&
      !presentTypes.has(e.documentType) &&
      !na.has(e.documentType),
  ).length;
}

export interface CollapsedActivity {
  entry: ActivityEntry;
  repeat: number;
}

// Neighbouring entries of the same kind and summary read as one row.
export function collapseActivity(
  entries: readonly ActivityEntry[],
): CollapsedActivity[] {
  const rows: CollapsedActivity[] = [];
  for (const entry of entries) {
    const last = rows[rows.length - 1];
    if (
      last &&
      last.entry.kind === entry.kind &&
      activitySummary(last.entry.detail) === activitySummary(entry.detail)
    )
      last.repeat += 1;
    else rows.push({ entry, repeat: 1 });
  }
  return rows;
}

// The label of an archive field: the four fact kinds by name, else the
// template's label, else the key in words.
export function archiveFieldLabelKey(key: string): string | null {
  return (FACT_KINDS as readonly string[]).includes(key)
    ? `archive_detail.portrait_${key}`
    : null;
}
