import type { Archive } from "../core/bridge/types";

// The archives a picker offers for `search`: names containing the trimmed,
// lower-cased text, the recently visited first in their recency order, then
// the others in the order of the list.
export function archiveChoices<A extends Pick<Archive, "id" | "name">>(
  archives: readonly A[],
  recentIds: readonly string[],
  search: string,
): A[] {
  const wanted = search.trim().toLowerCase();
  const matching = archives.filter((a) =>
    a.name.toLowerCase().includes(wanted),
  );
  const byId = new Map(matching.map((a) => [a.id, a]));
  const recent = recentIds.flatMap((id) => byId.get(id) ?? []);
  const seen = new Set(recent.map((a) => a.id));
  return [...recent, ...matching.filter((a) => !seen.has(a.id))];
}
