// The library timeline: which documents a filter keeps, the date each is
// placed by, and the month groups flattened into the rows of one list.
import type { Archive, BriefDocument } from "../../core/bridge/types";

export type DateBasis = "upload" | "document" | "expiry";
export const DATE_BASES: readonly DateBasis[] = [
  "upload",
  "document",
  "expiry",
];

export const ARCHIVE_TYPES = ["person", "company", "case", "custom"] as const;

// The document types the filter offers: those the library holds, and the one
// chosen even when no document holds it any more, by name.
export function docTypesHeld(
  docs: readonly Pick<BriefDocument, "documentType">[],
  chosen: string | null,
  nameOf: (type: string) => string,
): string[] {
  const types = new Set<string>();
  for (const doc of docs) if (doc.documentType) types.add(doc.documentType);
  if (chosen) types.add(chosen);
  return [...types].sort((a, b) => nameOf(a).localeCompare(nameOf(b)));
}

export type TimelineDoc = BriefDocument;

export interface TimelineFilter {
  archiveTypes: ReadonlySet<string>;
  docType: string | null;
  from: string;
  to: string;
  basis: DateBasis;
}

export const NO_FILTER: TimelineFilter = {
  archiveTypes: new Set(),
  docType: null,
  from: "",
  to: "",
  basis: "document",
};

export function isFiltered(f: TimelineFilter): boolean {
  return (
    f.archiveTypes.size > 0 ||
    f.docType !== null ||
    f.from !== "" ||
    f.to !== ""
  );
}

export function timelineDate(
  doc: TimelineDoc,
  basis: DateBasis,
): string | null {
  if (basis === "upload") return doc.uploadedAt;
  if (basis === "expiry") return doc.expiryDate ?? null;
  return doc.fileDate || doc.uploadedAt;
}

export function filterTimeline<D extends TimelineDoc>(
  docs: readonly D[],
  archives: ReadonlyMap<string, Pick<Archive, "type">>,
  f: TimelineFilter,
): D[] {
  return docs.filter((doc) => {
    if (f.archiveTypes.size > 0) {
      const archive = archives.get(doc.archiveIds[0] ?? "");
      if (!archive || !f.archiveTypes.has(archive.type)) return false;
    }
    if (f.docType !== null && doc.documentType !== f.docType) return false;
    if (f.from === "" && f.to === "") return true;
    const day = timelineDate(doc, f.basis)?.slice(0, 10);
    if (!day) return false;
    return (f.from === "" || day >= f.from) && (f.to === "" || day <= f.to);
  });
}

export type TimelineRow<D> =
  | { kind: "header"; key: string; month: string; count: number }
  | { kind: "entry"; key: string; doc: D };

export const NO_DATE = "none";

// Month groups, latest first and undated last, each a header row followed by
// its documents in the list's order.
export function timelineRows<D extends TimelineDoc>(
  docs: readonly D[],
  basis: DateBasis,
): TimelineRow<D>[] {
  const groups = new Map<string, D[]>();
  for (const doc of docs) {
    const month = timelineDate(doc, basis)?.slice(0, 7) || NO_DATE;
    const group = groups.get(month);
    if (group) group.push(doc);
    else groups.set(month, [doc]);
  }
  const months = [...groups.keys()].sort((a, b) =>
    a === NO_DATE ? 1 : b === NO_DATE ? -1 : a < b ? 1 : a > b ? -1 : 0,
  );
  const rows: TimelineRow<D>[] = [];
  for (const month of months) {
    const group = groups.get(month)!;
    rows.push({
      kind: "header",
      key: `h:${month}`,
      month,
      count: group.length,
    });
    for (const doc of group)
      rows.push({ kind: "entry", key: `e:${doc.id}`, doc });
  }
  return rows;
}

// Labels "2024-05" as the month's long name and year in `locale`. One
// formatter serves every header: making it is most of the cost of a label.
export function monthLabeller(locale: string): (month: string) => string {
  const format = new Intl.DateTimeFormat(locale, {
    month: "long",
    year: "numeric",
  });
  return (month) => {
    const [year, m] = month.split("-").map(Number);
    return format.format(new Date(year!, m! - 1, 1));
  };
}
