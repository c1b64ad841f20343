// Data conflicts between the documents of one archive: the same kind of value
// written differently, and which of them the user has settled.
import type { ConflictResolution, Document } from "../bridge/types";
import { storedValues } from "../processing/extractedFields";

export interface ConflictEntry {
  value: string;
  docId: string;
  filename: string;
}

export interface DataConflict {
  id: string; // the signature its resolution carries
  label: string;
  fieldType: string;
  entries: ConflictEntry[];
}

export type ConflictSource = Pick<
  Document,
  "id" | "filename" | "ocrStatus" | "extractedFields"
>;

const NORMALISERS: Record<string, (value: string) => string> = {
  email: (v) => v.trim().toLowerCase(),
  idNumber: (v) => v.trim().toUpperCase().replace(/\s+/g, ""),
};

const RULES = [
  { fieldType: "email", label: "Email address", list: "emails" },
] as const;

export function detectConflicts(
  documents: readonly ConflictSource[],
): DataConflict[] {
  const done = documents.filter((d) => d.ocrStatus === "done");
  if (done.length < 2) return [];
  const conflicts: DataConflict[] = [];
  for (const rule of RULES) {
    const normalise = NORMALISERS[rule.fieldType];
    const firstSeen = new Map<string, ConflictEntry>();
    for (const doc of done) {
      for (const { value } of storedValues(doc.extractedFields, rule.list)) {
        const key = normalise(value);
        if (key.length < 2 || firstSeen.has(key)) continue;
        firstSeen.set(key, { value, docId: doc.id, filename: doc.filename });
      }
    }
    if (firstSeen.size < 2) continue;
    conflicts.push({
      id: `${rule.fieldType}:${[...firstSeen.keys()].sort().join("|")}`,
      label: rule.label,
      fieldType: rule.fieldType,
      entries: [...firstSeen.values()].sort((a, b) =>
        a.value.localeCompare(b.value),
      ),
    });
  }
  return conflicts;
}

// Conflicts no resolution names; a changed value gives a new signature and so
// a new, unresolved conflict.
export function unresolvedConflicts(
  conflicts: readonly DataConflict[],
  resolutions: readonly Pick<ConflictResolution, "signature">[],
): DataConflict[] {
  const settled = new Set(resolutions.map((r) => r.signature));
  return conflicts.filter((c) => !settled.has(c.id));
}

// Conflicts the user kept both sides of or marked verified; "later" is neither
// open nor acknowledged.
export function acknowledgedConflicts(
  conflicts: readonly DataConflict[],
  resolutions: readonly Pick<ConflictResolution, "signature" | "decision">[],
): DataConflict[] {
  const acknowledged = new Set(
    resolutions
      .filter((r) => r.decision === "keep_both" || r.decision === "verified")
      .map((r) => r.signature),
  );
  return conflicts.filter((c) => acknowledged.has(c.id));
}
