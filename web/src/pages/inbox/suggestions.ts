// Which archive an inbox document most likely belongs to: names, e-mail
// addresses and identity numbers found in it, compared with the archives'
// names and with the values of the documents already filed.
import type { Archive, Document, FiledValue } from "../../core/bridge/types";

export interface FilingSuggestion {
  archiveId: string;
  archiveName: string;
  confidence: "high" | "review";
  evidence: string[];
}

type DocumentFacts = Pick<Document, "extractedFields">;

const MIN_VALUE = 2;
const STRONG_POINTS = 3;
const NAME_POINTS = 1;
const MAX_EVIDENCE = 3;

// Lower case without white space and the punctuation that names and numbers
// are written with in different ways. The library indexes filed values in
// the same form; normal-forms.json holds the cases both are tested on.
export function normalForm(text: string): string {
  return text.toLowerCase().replace(/[\s\-_.,/()（）【】[\]]/g, "");
}

function listValues(fields: unknown, key: string): string[] {
  if (fields === null || typeof fields !== "object") return [];
  const list = (fields as Record<string, unknown>)[key];
  if (!Array.isArray(list)) return [];
  return list
    .map((entry) =>
      entry !== null && typeof entry === "object"
        ? (entry as { value?: unknown }).value
        : null,
    )
    .filter((value): value is string => typeof value === "string");
}

interface Value {
  written: string;
  normal: string;
}

// Values too short to tell archives apart ("--", "J.") are dropped, also
// when only their normal form is short.
function values(texts: string[]): Value[] {
  return texts
    .filter((text) => text.trim().length >= MIN_VALUE)
    .map((written) => ({ written, normal: normalForm(written) }))
    .filter((v) => [...v.normal].length >= MIN_VALUE);
}

function factsOf(doc: DocumentFacts) {
  return {
    names: values(listValues(doc.extractedFields, "names")),
    strong: values([
      ...listValues(doc.extractedFields, "emails"),
      ...listValues(doc.extractedFields, "idNumbers"),
    ]),
  };
}

// The extracted-field lists whose values are matched against the library.
export const FILING_LISTS = ["names", "emails", "idNumbers"] as const;

// The values of processed inbox documents that the filed documents are
// searched for, each once and in a fixed order.
export function valuesToMatch(
  inbox: readonly (DocumentFacts & Pick<Document, "ocrStatus">)[],
): string[] {
  const wanted = new Set<string>();
  for (const doc of inbox) {
    if (doc.ocrStatus !== "done") continue;
    const { names, strong } = factsOf(doc);
    for (const { written } of [...names, ...strong]) wanted.add(written);
  }
  return [...wanted].sort();
}

// Normal value -> the archives whose filed documents hold it, in the order
// the values come (the most recent document first), which settles ties.
export type FiledIndex = Map<string, Set<string>>;

export function indexFiledValues(filed: readonly FiledValue[]): FiledIndex {
  const index: FiledIndex = new Map();
  for (const { archiveId, value } of filed) {
    for (const { normal } of values([value])) {
      let archives = index.get(normal);
      if (!archives) index.set(normal, (archives = new Set()));
      archives.add(archiveId);
    }
  }
  return index;
}

type NamedArchive = Pick<Archive, "id" | "name">;

// The archives with their names' normal forms, made once for every document.
interface ArchiveNames {
  archives: readonly NamedArchive[];
  normal: readonly string[];
}

const archiveNames = (archives: readonly NamedArchive[]): ArchiveNames => ({
  archives,
  normal: archives.map((archive) => normalForm(archive.name)),
});

export function suggestArchive(
  doc: DocumentFacts,
  archives: readonly NamedArchive[],
  filed: FiledIndex,
): FilingSuggestion | null {
  return suggestAmong(doc, archiveNames(archives), filed);
}

function suggestAmong(
  doc: DocumentFacts,
  { archives, normal }: ArchiveNames,
  filed: FiledIndex,
): FilingSuggestion | null {
  const { names, strong } = factsOf(doc);
  if (names.length === 0 && strong.length === 0) return null;
  // Insertion order is the order of first scoring, which settles ties.
  const scores = new Map<string, number>();
  const evidence: string[] = [];
  const hit = (archiveId: string, points: number, written: string) => {
    scores.set(archiveId, (scores.get(archiveId) ?? 0) + points);
    if (!evidence.includes(written)) evidence.push(written);
  };

  for (const [i, archive] of archives.entries()) {
    const archiveNormal = normal[i];
    if (archiveNormal === "") continue;
    for (const name of names) {
      const matches =
        archiveNormal === name.normal ||
        ([...archiveNormal].length >= MIN_VALUE &&
          (archiveNormal.includes(name.normal) ||
            name.normal.includes(archiveNormal)));
      if (matches) hit(archive.id, STRONG_POINTS, name.written);
    }
  }
  for (const value of strong)
    for (const id of filed.get(value.normal) ?? [])
      hit(id, STRONG_POINTS, value.written);
  for (const name of names)
    for (const id of filed.get(name.normal) ?? [])
      hit(id, NAME_POINTS, name.written);

  let bestId: string | null = null;
  let best = 0;
  for (const [id, score] of scores)
    if (score > best) {
      best = score;
      bestId = id;
    }
  const archive = archives.find((a) => a.id === bestId);
  if (!archive || best <= 0) return null;
  return {
    archiveId: archive.id,
    archiveName: archive.name,
    confidence: best >= STRONG_POINTS ? "high" : "review",
    evidence: evidence.slice(0, MAX_EVIDENCE),
  };
}

// Suggestions for every processed inbox document, by document id.
export function suggestionsFor(
  inbox: readonly (DocumentFacts & Pick<Document, "id" | "ocrStatus">)[],
  archives: readonly Pick<Archive, "id" | "name">[],
  filedValues: readonly FiledValue[],
): Map<string, FilingSuggestion> {
  const filed = indexFiledValues(filedValues);
  const named = archiveNames(archives);
  const out = new Map<string, FilingSuggestion>();
  for (const doc of inbox) {
    if (doc.ocrStatus !== "done") continue;
    const suggestion = suggestAmong(doc, named, filed);
    if (suggestion) out.set(doc.id, suggestion);
  }
  return out;
}
