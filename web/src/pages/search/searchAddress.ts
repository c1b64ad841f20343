// The search page keeps its query (as typed) and its filter in the address,
// so that Back, a reload and a shared link show the same results. The address
// reads as the filter panel does: one parameter per value, e.g.
// "?q=Acme&archiveType=company&from=2024-01-01".
import { readFilter } from "./savedViewConfig";
import type { SearchFilter } from "./searchFilter";

export interface SearchAddress {
  query: string;
  filter: SearchFilter;
}

// The address's search part ("?…", or "" for an empty search).
export function searchAddress(query: string, filter: SearchFilter): string {
  const params = new URLSearchParams();
  if (query !== "") params.set("q", query);
  for (const type of filter.archiveTypes ?? [])
    params.append("archiveType", type);
  for (const type of filter.fileTypes ?? []) params.append("fileType", type);
  if (filter.dateBasis) params.set("basis", filter.dateBasis);
  if (filter.dateFrom) params.set("from", filter.dateFrom);
  if (filter.dateTo) params.set("to", filter.dateTo);
  if (filter.hasExpiryDate) params.set("hasExpiry", "1");
  if (filter.expiryWithinDays)
    params.set("expiringWithin", String(filter.expiryWithinDays));
  const text = params.toString();
  return text === "" ? "" : `?${text}`;
}

// A hand-written or damaged address keeps what it holds in the right shape.
export function readSearchAddress(search: string): SearchAddress {
  const params = new URLSearchParams(search);
  const within = params.get("expiringWithin");
  const all = (name: string) => params.getAll(name).filter((v) => v !== "");
  return {
    query: params.get("q") ?? "",
    filter: readFilter({
      archiveTypes: all("archiveType"),
      fileTypes: all("fileType"),
      dateBasis: params.get("basis"),
      dateFrom: params.get("from"),
      dateTo: params.get("to"),
      hasExpiryDate: params.get("hasExpiry") === "1",
      expiryWithinDays: within === null ? undefined : Number(within),
    }),
  };
}
