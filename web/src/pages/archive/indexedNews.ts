// Which of an archive's documents have just become indexed, for a screen
// reader, which does not see the row's badge change.
import type { Document, OcrStatus } from "../../core/bridge/types";

export type Statuses = ReadonlyMap<string, OcrStatus>;

export const statusesOf = (docs: readonly Document[]): Statuses =>
  new Map(docs.map((d) => [d.id, d.ocrStatus]));

// The documents indexed now that were not at the last look (`before`): known
// then under another status, or new to the list since (a file added and
// processed before the list was read again). The first look (`before` null)
// finds none: what was indexed before the page opened is no news.
export function newlyIndexed(
  before: Statuses | null,
  docs: readonly Document[],
): Document[] {
  if (!before) return [];
  return docs.filter(
    (d) => d.ocrStatus === "done" && before.get(d.id) !== "done",
  );
}
