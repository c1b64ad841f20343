// Relations between archives: their types, and the pairs of archives whose
// processed documents share an identity fact and are not yet related.
import type { Document, Relation } from "../bridge/types";
import {
  storedAdditionalValues,
  storedValues,
} from "../processing/extractedFields";

export const RELATION_TYPES = [
  "spouse",
  "parent_child",
  "employer_employee",
  "agent_client",
  "related_case",
  "other",
] as const;

export type RelationType = (typeof RELATION_TYPES)[number];

export function isRelationType(type: string): type is RelationType {
  return (RELATION_TYPES as readonly string[]).includes(type);
}

// A fact every client of one employer shares links no two of them in
// particular, and would pair them all: k archives give k(k-1)/2 pairs.
export const MAX_ARCHIVES_PER_FACT = 20;

export type FactType = "name" | "email" | "idNumber" | "employer";

export interface SharedFact {
  type: FactType;
  value: string;
}

export interface RelationSuggestion {
  fromArchiveId: string;
  toArchiveId: string;
  shared: SharedFact[];
}

export type RelationSource = Pick<
  Document,
  "ocrStatus" | "archiveIds" | "extractedFields"
>;

const EMPLOYER_KEYS = new Set([
  "employer",
  "employer_name",
  "institution_name",
  "institution",
  "company_name",
  "company",
  "organization",
  "organization_name",
  "school_name",
  "school",
]);

const singleSpaced = (v: string) => v.toLowerCase().replace(/\s+/g, " ");

const FACT_RULES: Record<
  FactType,
  { normalise(v: string): string; counts(n: string): boolean }
> = {
  name: { normalise: singleSpaced, counts: (n) => n.length >= 2 },
  employer: { normalise: singleSpaced, counts: (n) => n.length >= 2 },
  email: {
    normalise: (v) => v.toLowerCase(),
    counts: (n) => n.length >= 5 && n.includes("@"),
  },
  idNumber: {
    normalise: (v) => v.toUpperCase().replace(/\s+/g, ""),
    counts: (n) => n.length >= 4,
  },
};

function factsOf(doc: RelationSource): SharedFact[] {
  const f = doc.extractedFields;
  const as = (type: FactType, values: readonly { value: string }[]) =>
    values.map(({ value }) => ({ type, value }));
  return [
    ...as("name", storedValues(f, "names")),
    ...as("email", storedValues(f, "emails")),
    ...as("idNumber", storedValues(f, "idNumbers")),
    ...as(
      "employer",
      storedAdditionalValues(f).filter((a) =>
        EMPLOYER_KEYS.has(a.key.toLowerCase()),
      ),
    ),
  ];
}

const pairKey = (a: string, b: string) => `${a}\u0000${b}`;

export function suggestRelations(
  documents: readonly RelationSource[],
  relations: readonly Pick<Relation, "fromArchiveId" | "toArchiveId">[],
): RelationSuggestion[] {
  const groups = new Map<string, { fact: SharedFact; archives: string[] }>();
  for (const doc of documents) {
    if (doc.ocrStatus !== "done" || doc.archiveIds.length === 0) continue;
    for (const fact of factsOf(doc)) {
      const rule = FACT_RULES[fact.type];
      const value = fact.value.trim();
      const normal = rule.normalise(value);
      if (!rule.counts(normal)) continue;
      const key = `${fact.type}\u0000${normal}`;
      const group = groups.get(key) ?? {
        fact: { type: fact.type, value },
        archives: [],
      };
      for (const id of doc.archiveIds)
        if (!group.archives.includes(id)) group.archives.push(id);
      groups.set(key, group);
    }
  }

  const related = new Set<string>();
  for (const r of relations) {
    related.add(pairKey(r.fromArchiveId, r.toArchiveId));
    related.add(pairKey(r.toArchiveId, r.fromArchiveId));
  }
  const suggestions = new Map<string, RelationSuggestion>();
  for (const { fact, archives } of groups.values()) {
    if (archives.length < 2 || archives.length > MAX_ARCHIVES_PER_FACT)
      continue;
    for (let i = 0; i < archives.length; i++) {
      for (let j = i + 1; j < archives.length; j++) {
        const [from, to] = [archives[i], archives[j]].sort();
        const key = pairKey(from, to);
        if (related.has(key)) continue;
        const suggestion = suggestions.get(key) ?? {
          fromArchiveId: from,
          toArchiveId: to,
          shared: [],
        };
        if (
          !suggestion.shared.some(
            (s) => s.type === fact.type && s.value === fact.value,
          )
        )
          suggestion.shared.push(fact);
        suggestions.set(key, suggestion);
      }
    }
  }
  return [...suggestions.values()];
}
