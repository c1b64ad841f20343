// The archive's documents by month of their document date, newest first.
import type { Document } from "../../core/bridge/types";

export interface TimelineGroup {
  month: string; // "2024-05", or "—" without a date
  documents: { doc: Document; date: string | null }[];
}

export function timelineGroups(
  documents: readonly Document[],
): TimelineGroup[] {
  const dated = documents
    .map((doc) => ({ doc, date: doc.fileDate ?? doc.uploadedAt ?? null }))
    .sort((a, b) =>
      (a.date ?? "") < (b.date ?? "")
        ? 1
        : (a.date ?? "") > (b.date ?? "")
          ? -1
          : 0,
    );
  const groups: TimelineGroup[] = [];
  for (const entry of dated) {
    const month = entry.date ? entry.date.slice(0, 7) : "—";
    const last = groups[groups.length - 1];
    if (last?.month === month) last.documents.push(entry);
    else groups.push({ month, documents: [entry] });
  }
  return groups;
}
