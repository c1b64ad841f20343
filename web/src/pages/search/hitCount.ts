// What the search page says of its hits: all of them, "60 of 1,000" when the
// library holds more than the page fetched, or "more than 60" while the
// whole count is not known. A filtered list is filtered from what was
// fetched, so it is counted as it stands.

export type HitCount =
  | { kind: "all"; count: number }
  | { kind: "some"; shown: number; total: number }
  | { kind: "more_than"; shown: number };

export interface HitCountInputs {
  shown: number;
  // How many the page asked for.
  limit: number;
  // Every keyword hit of the query; undefined while unknown.
  total: number | undefined;
  filterActive: boolean;
}

// Whether the fetched list may have left hits out.
export function mayHoldMore({
  shown,
  limit,
  filterActive,
}: Omit<HitCountInputs, "total">): boolean {
  return !filterActive && shown >= limit;
}

export function hitCount(inputs: HitCountInputs): HitCount {
  const { shown, total } = inputs;
  if (!mayHoldMore(inputs)) return { kind: "all", count: shown };
  if (total === undefined) return { kind: "more_than", shown };
  if (total > shown) return { kind: "some", shown, total };
  return { kind: "all", count: shown };
}

// Whether "Show more" can fetch hits the page does not have.
export function canFetchMore(count: HitCount): boolean {
  return count.kind !== "all";
}
