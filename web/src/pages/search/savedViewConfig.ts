// A saved view of the search page keeps the query exactly as typed and the
// filter. Reading one back takes each member only when it has the right
// shape, so a view written by an older or damaged page changes nothing
// it cannot hold.
import type { DateBasis, SearchFilter } from "./searchFilter";

export const SEARCH_VIEW_PAGE = "search";

export interface SearchViewConfig {
  query: string;
  filter: SearchFilter;
}

export function searchViewConfig(query: string, filter: SearchFilter): string {
  return JSON.stringify({ query, filter });
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

const stringList = (value: unknown): string[] | undefined =>
  Array.isArray(value) &&
  value.length > 0 &&
  value.every((v) => typeof v === "string")
    ? [...value]
    : undefined;

const text = (value: unknown): string | undefined =>
  typeof value === "string" && value !== "" ? value : undefined;

// Each member only when it has the right shape; anything else restricts nothing.
export function readFilter(value: unknown): SearchFilter {
  if (!isRecord(value)) return {};
  const filter: SearchFilter = {};
  const archiveTypes = stringList(value.archiveTypes);
  if (archiveTypes) filter.archiveTypes = archiveTypes;
  const fileTypes = stringList(value.fileTypes);
  if (fileTypes) filter.fileTypes = fileTypes;
  if (value.dateBasis === "document" || value.dateBasis === "expiry")
    filter.dateBasis = value.dateBasis as DateBasis;
  const from = text(value.dateFrom);
  if (from) filter.dateFrom = from;
  const to = text(value.dateTo);
  if (to) filter.dateTo = to;
  if (value.hasExpiryDate === true) filter.hasExpiryDate = true;
  const days = value.expiryWithinDays;
  if (typeof days === "number" && Number.isFinite(days) && days > 0)
    filter.expiryWithinDays = days;
  return filter;
}

// Null when the config does not parse as an object: the view is ignored.
export function readSearchViewConfig(config: string): SearchViewConfig | null {
  let parsed: unknown;
  try {
    parsed = JSON.parse(config);
  } catch {
    return null;
  }
  if (!isRecord(parsed)) return null;
  return {
    query: typeof parsed.query === "string" ? parsed.query : "",
    filter: readFilter(parsed.filter),
  };
}
