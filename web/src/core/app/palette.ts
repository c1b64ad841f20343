// The command palette's list: what it offers, in which order, and how well an
// item's label matches what the user typed.
import type { Archive } from "../bridge/types";

export type PaletteGroup = "actions" | "archives" | "pages" | "search";

export interface PaletteEntry {
  id: string;
  group: PaletteGroup;
  label: string;
}

// Pages offered by the palette, in order, with their "nav." label keys.
export const PALETTE_PAGES = [
  { path: "/", key: "dashboard" },
  { path: "/archives", key: "archives" },
  { path: "/search", key: "search" },
  { path: "/processing", key: "processing" },
  { path: "/reminders", key: "tasks" },
  { path: "/ai", key: "ai_chat" },
  { path: "/insights", key: "insights" },
  { path: "/reports", key: "reports" },
  { path: "/timeline", key: "timeline" },
  { path: "/graph", key: "graph" },
  { path: "/trash", key: "trash" },
  { path: "/settings", key: "settings" },
] as const;

export const pageItemId = (key: string) => `page-${key}`;
export const archiveItemId = (archiveId: string) => `archive-${archiveId}`;
export const SEARCH_ITEM_ID = "search-docs";
export const ARCHIVES_WITHOUT_QUERY = 5;

// 0 for an empty query; 200 down to 100 when the query occurs in the label
// (earlier is better); 100 down to 1 when its characters occur in order (fewer
// skipped is better); -1 when they do not.
export function paletteScore(query: string, label: string): number {
  const q = query.toLowerCase();
  const l = label.toLowerCase();
  if (q === "") return 0;
  const at = l.indexOf(q);
  if (at >= 0) return 200 - Math.min(at, 100);
  let from = 0;
  let skipped = 0;
  for (const ch of q) {
    const found = l.indexOf(ch, from);
    if (found < 0) return -1;
    skipped += found - from;
    from = found + ch.length;
  }
  return 100 - Math.min(skipped, 99);
}

// Archives opened lately first, newest first; the rest keep their order.
export function orderArchives<T extends Pick<Archive, "id">>(
  archives: readonly T[],
  recentIds: readonly string[],
): T[] {
  const place = new Map(recentIds.map((id, i) => [id, i]));
  const recent = archives.filter((a) => place.has(a.id));
  recent.sort((a, b) => place.get(a.id)! - place.get(b.id)!);
  return [...recent, ...archives.filter((a) => !place.has(a.id))];
}

export interface PaletteSources<T extends PaletteEntry> {
  actions: readonly T[];
  archives: readonly T[]; // already in palette order
  pages: readonly T[];
}

// Without a query: the actions, the first five archives and every page. With
// one: the items that match, best first (ties keep their order), and then the
// item that searches the documents for the query.
export function paletteResults<T extends PaletteEntry>(
  query: string,
  sources: PaletteSources<T>,
  searchItem: (query: string) => T,
): T[] {
  const q = query.trim();
  if (q === "")
    return [
      ...sources.actions,
      ...sources.archives.slice(0, ARCHIVES_WITHOUT_QUERY),
      ...sources.pages,
    ];
  const scored = [...sources.actions, ...sources.archives, ...sources.pages]
    .map((item, order) => ({ item, order, score: paletteScore(q, item.label) }))
    .filter((s) => s.score >= 0)
    .sort((a, b) => b.score - a.score || a.order - b.order)
    .map((s) => s.item);
  return [...scored, searchItem(q)];
}

// A group heading goes above an item whose group differs from the one before.
export function startsGroup(
  items: readonly PaletteEntry[],
  index: number,
): boolean {
  return index === 0 || items[index].group !== items[index - 1].group;
}

// Up and Down wrap around at the ends.
export function moveSelection(
  index: number,
  step: 1 | -1,
  count: number,
): number {
  if (count === 0) return 0;
  return (index + step + count) % count;
}
