// The archive list's rows: their status, the filters, the order and the
// saved views that capture both.
import type { ArchiveSummary, Template } from "../../core/bridge/types";
import type { NaOverrides } from "../../core/library/missingDocs";
import { requiredDocumentsOf } from "../../core/library/templates";

export type RowStatus = "attention" | "missing" | "expiring" | "ok";
export const TYPE_FILTERS = [
  "all",
  "person",
  "company",
  "case",
  "custom",
] as const;
export const STATUS_FILTERS = [
  "all",
  "attention",
  "missing",
  "expiring",
  "ok",
] as const;
export type TypeFilter = (typeof TYPE_FILTERS)[number];
export type StatusFilter = (typeof STATUS_FILTERS)[number];
export type SortCol = "name" | "files" | "updated" | "expiry";
export interface Sort {
  col: SortCol;
  dir: "asc" | "desc";
}
export const DEFAULT_SORT: Sort = { col: "updated", dir: "desc" };

export interface ArchiveRow extends ArchiveSummary {
  missingRequired: number;
  status: RowStatus;
  // Lower-cased once, for the name filter.
  nameKey: string;
}

export interface ListFilters {
  q: string;
  type: TypeFilter;
  status: StatusFilter;
  tag: string | null;
}
export const NO_FILTERS: ListFilters = {
  q: "",
  type: "all",
  status: "all",
  tag: null,
};

export function archiveRows(
  summaries: readonly ArchiveSummary[],
  templates: readonly Template[],
  naOverrides: NaOverrides,
): ArchiveRow[] {
  const required = new Map(
    templates.map((t) => [
      t.id,
      requiredDocumentsOf(t).filter((d) => d.required),
    ]),
  );
  return summaries.map((s) => {
    const na = naOverrides.get(s.id);
    const entries = (s.templateId && required.get(s.templateId)) || [];
    const missingRequired = entries.filter(
      (d) => !s.docTypes.includes(d.documentType) && !na?.has(d.documentType),
    ).length;
    const status: RowStatus =
      s.overdueCount > 0
        ? "attention"
        : missingRequired > 0
          ? "missing"
          : s.expiringCount > 0
            ? "expiring"
            : "ok";
    return { ...s, missingRequired, status, nameKey: s.name.toLowerCase() };
  });
}

export function filterRows(
  rows: readonly ArchiveRow[],
  f: ListFilters,
): ArchiveRow[] {
  const q = f.q.trim().toLowerCase();
  return rows.filter(
    (r) =>
      (f.type === "all" || r.type === f.type) &&
      (f.status === "all" || r.status === f.status) &&
      (f.tag === null || r.tags.includes(f.tag)) &&
      (q === "" || r.nameKey.includes(q)),
  );
}

// Whether any filter narrows the list.
export function isFiltered(f: ListFilters): boolean {
  return (
    f.q.trim() !== "" ||
    f.type !== "all" ||
    f.status !== "all" ||
    f.tag !== null
  );
}

// Whether the first pages of summaries, read in the default order, can be
// shown before the rest: only unfiltered in the default order are they the
// top of the whole list.
export function showsFirstPages(f: ListFilters, sort: Sort): boolean {
  return (
    !isFiltered(f) &&
    sort.col === DEFAULT_SORT.col &&
    sort.dir === DEFAULT_SORT.dir
  );
}

const byName = new Intl.Collator();

function compareBy(col: SortCol, a: ArchiveRow, b: ArchiveRow): number {
  switch (col) {
    case "name":
      return byName.compare(a.name, b.name);
    case "files":
      return a.fileCount - b.fileCount;
    case "updated":
      return a.updatedAt.localeCompare(b.updatedAt);
    case "expiry":
      return (a.nextExpiry ?? "").localeCompare(b.nextExpiry ?? "");
  }
}

// Pinned archives first, latest pin first; then the chosen order, with
// archives that expire nothing last whichever the direction.
export function sortRows(
  rows: readonly ArchiveRow[],
  sort: Sort,
): ArchiveRow[] {
  const sign = sort.dir === "asc" ? 1 : -1;
  const pinned = rows
    .filter((r) => r.pinnedAt)
    .sort((a, b) => b.pinnedAt!.localeCompare(a.pinnedAt!));
  const rest = rows
    .filter((r) => !r.pinnedAt)
    .sort((a, b) => {
      if (sort.col === "expiry" && !a.nextExpiry !== !b.nextExpiry)
        return a.nextExpiry ? -1 : 1;
      return sign * compareBy(sort.col, a, b);
    });
  return [...pinned, ...rest];
}

// A header click sorts by its column ascending, or flips the direction.
export function nextSort(current: Sort, col: SortCol): Sort {
  if (current.col !== col) return { col, dir: "asc" };
  return { col, dir: current.dir === "asc" ? "desc" : "asc" };
}

// Every distinct tag, sorted.
export function allTags(rows: readonly ArchiveSummary[]): string[] {
  return [...new Set(rows.flatMap((r) => r.tags))].sort();
}

export interface ViewConfig extends ListFilters {
  sort: Sort | null;
}

export function viewConfigText(f: ListFilters, sort: Sort): string {
  return JSON.stringify({
    q: f.q,
    type: f.type,
    status: f.status,
    tag: f.tag,
    sort,
  });
}

const oneOf = <T extends string>(
  list: readonly T[],
  v: unknown,
  fallback: T,
): T => (list.includes(v as T) ? (v as T) : fallback);

// A stored view's filters; whatever is missing or unknown there is cleared,
// and text that is not a JSON object clears them all.
export function parseViewConfig(text: string): ViewConfig {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    parsed = null;
  }
  const c = (parsed && typeof parsed === "object" ? parsed : {}) as Record<
    string,
    unknown
  >;
  const s = (c.sort && typeof c.sort === "object" ? c.sort : {}) as Record<
    string,
    unknown
  >;
  const col = oneOf<SortCol | "">(
    ["name", "files", "updated", "expiry"],
    s.col,
    "",
  );
  const dir = oneOf<"asc" | "desc" | "">(["asc", "desc"], s.dir, "");
  return {
    q: typeof c.q === "string" ? c.q : "",
    type: oneOf(TYPE_FILTERS, c.type, "all"),
    status: oneOf(STATUS_FILTERS, c.status, "all"),
    tag: typeof c.tag === "string" && c.tag !== "" ? c.tag : null,
    sort: col && dir ? { col, dir } : null,
  };
}

export const PRESET_VIEWS = [
  { labelKey: "archives.preset_expiring", status: "expiring" },
  { labelKey: "archives.preset_attention", status: "attention" },
] as const;
