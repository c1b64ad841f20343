// The search page shows its hits grouped by archive, groups in the order
// their first hit was met; each group keeps its first hit's archive name
// and type.
import type { SearchHit } from "../../core/bridge/types";

export interface HitGroup<T extends SearchHit> {
  archiveId: string;
  archiveName: string;
  archiveType: string;
  hits: T[];
}

export function groupHits<T extends SearchHit>(
  hits: readonly T[],
): HitGroup<T>[] {
  const groups = new Map<string, HitGroup<T>>();
  for (const hit of hits) {
    const group = groups.get(hit.archiveId);
    if (group) group.hits.push(hit);
    else
      groups.set(hit.archiveId, {
        archiveId: hit.archiveId,
        archiveName: hit.archiveName,
        archiveType: hit.archiveType,
        hits: [hit],
      });
  }
  return [...groups.values()];
}
