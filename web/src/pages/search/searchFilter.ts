// The filter of the search page: which of the fetched hits stay in view, how
// many filter groups are active and the chips that show them. Filtering
// happens on the fetched list, so a filtered search fetches more.
import type { SearchHit } from "../../core/bridge/types";
import { localDateIn } from "../../core/library/expiry";

export const ARCHIVE_TYPES = ["person", "company", "case", "custom"] as const;
export const FILE_TYPES = [
  "pdf",
  "image",
  "docx",
  "xlsx",
  "eml",
  "other",
] as const;
export const EXPIRY_WINDOW_DAYS = 30;

export type DateBasis = "document" | "expiry";

// Every member is optional; an absent member restricts nothing.
export interface SearchFilter {
  archiveTypes?: string[];
  fileTypes?: string[];
  dateBasis?: DateBasis;
  dateFrom?: string;
  dateTo?: string;
  hasExpiryDate?: true;
  expiryWithinDays?: number;
}

export const PLAIN_LIMIT = 60;
export const FILTERED_LIMIT = 400;

const nonEmpty = (list: readonly string[] | undefined): list is string[] =>
  Array.isArray(list) && list.length > 0;

export function activeFilterGroups(filter: SearchFilter): number {
  return [
    nonEmpty(filter.archiveTypes),
    nonEmpty(filter.fileTypes),
    Boolean(filter.dateFrom || filter.dateTo),
    Boolean(filter.hasExpiryDate),
    Boolean(filter.expiryWithinDays),
  ].filter(Boolean).length;
}

// The page fetches more while a filter is active, as it filters afterwards;
// without one, a page of hits for each time the user asked for more.
export function searchLimit(filter: SearchFilter, pages = 1): number {
  return activeFilterGroups(filter) > 0 ? FILTERED_LIMIT : PLAIN_LIMIT * pages;
}

function passesDateRange(hit: SearchHit, filter: SearchFilter): boolean {
  const date =
    filter.dateBasis === "expiry" ? hit.expiryDate : hit.documentDate;
  if (!date) return true;
  if (filter.dateFrom && date < filter.dateFrom) return false;
  if (filter.dateTo && date > filter.dateTo) return false;
  return true;
}

// From the user's today to the day `days` later, both on the local calendar.
function passesExpiryWindow(
  hit: SearchHit,
  days: number,
  nowMs: number,
): boolean {
  if (!hit.expiryDate) return false;
  const now = new Date(nowMs);
  return (
    hit.expiryDate >= localDateIn(0, now) &&
    hit.expiryDate <= localDateIn(days, now)
  );
}

export function hitPasses(
  hit: SearchHit,
  filter: SearchFilter,
  nowMs: number,
): boolean {
  if (
    nonEmpty(filter.archiveTypes) &&
    !filter.archiveTypes.includes(hit.archiveType)
  )
    return false;
  if (
    nonEmpty(filter.fileTypes) &&
    (hit.type === "archive" || !filter.fileTypes.includes(hit.fileType ?? ""))
  )
    return false;
  if (!passesDateRange(hit, filter)) return false;
  if (filter.hasExpiryDate && !hit.expiryDate) return false;
  const days = filter.expiryWithinDays ?? 0;
  if (days > 0 && !passesExpiryWindow(hit, days, nowMs)) return false;
  return true;
}

export function filterHits<T extends SearchHit>(
  hits: readonly T[],
  filter: SearchFilter,
  nowMs: number,
): T[] {
  return hits.filter((hit) => hitPasses(hit, filter, nowMs));
}

// Setting a list to empty, a date to empty text or a tick box to off removes
// the member.
export function withMember<K extends keyof SearchFilter>(
  filter: SearchFilter,
  key: K,
  value: SearchFilter[K] | undefined,
): SearchFilter {
  const next = { ...filter };
  const empty =
    value === undefined ||
    value === "" ||
    (Array.isArray(value) && value.length === 0);
  if (empty) delete next[key];
  else next[key] = value;
  return next;
}

export function toggled(
  list: readonly string[] | undefined,
  item: string,
): string[] {
  const current = list ?? [];
  return current.includes(item)
    ? current.filter((other) => other !== item)
    : [...current, item];
}

// One removable chip per active filter value, in the panel's order.
export type FilterChip =
  | { kind: "archiveType"; value: string }
  | { kind: "fileType"; value: string }
  | { kind: "dateRange"; basis: DateBasis; from?: string; to?: string }
  | { kind: "hasExpiry" }
  | { kind: "expiryWithin" };

export function filterChips(filter: SearchFilter): FilterChip[] {
  const chips: FilterChip[] = [];
  for (const value of filter.archiveTypes ?? [])
    chips.push({ kind: "archiveType", value });
  for (const value of filter.fileTypes ?? [])
    chips.push({ kind: "fileType", value });
  if (filter.dateFrom || filter.dateTo)
    chips.push({
      kind: "dateRange",
      basis: filter.dateBasis ?? "document",
      from: filter.dateFrom,
      to: filter.dateTo,
    });
  if (filter.hasExpiryDate) chips.push({ kind: "hasExpiry" });
  if (filter.expiryWithinDays) chips.push({ kind: "expiryWithin" });
  return chips;
}

export function withoutChip(
  filter: SearchFilter,
  chip: FilterChip,
): SearchFilter {
  switch (chip.kind) {
    case "archiveType":
      return withMember(
        filter,
        "archiveTypes",
        toggled(filter.archiveTypes, chip.value),
      );
    case "fileType":
      return withMember(
        filter,
        "fileTypes",
        toggled(filter.fileTypes, chip.value),
      );
    case "dateRange":
      return withMember(
        withMember(filter, "dateFrom", undefined),
        "dateTo",
        undefined,
      );
    case "hasExpiry":
      return withMember(filter, "hasExpiryDate", undefined);
    case "expiryWithin":
      return withMember(filter, "expiryWithinDays", undefined);
  }
}
