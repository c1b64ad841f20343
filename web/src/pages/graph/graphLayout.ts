// Where the relation graph places its archives. A small library keeps the
// ring of every archive. Past it, a ring would grow beyond any view, so only
// the archives that take part in an edge are laid out, one compact cluster
// per connected group, largest first; the archives without any edge wait
// behind a toggle, in a grid below the clusters, and the view is fitted to
// the clusters alone. When no edge has both ends among the archives, there is
// no cluster to show, and every archive is laid out in the grid.
import { circleLayout, type Point } from "./graphView";

// Up to this many archives the graph is the ring of all of them: the largest
// ring (radius 55 per archive) that fit view, with its margin of a tenth of
// the view on each side, still shows whole at the smallest zoom of 0.2 in the
// canvas of a 1280×800 window, about 600 px high. A larger one would be cut,
// its empty middle in view.
const RING_LIMIT = 20;

// Room for one node (at most 14rem wide, two lines high) and the gap to the next.
const CELL_W = 260;
const CELL_H = 130;
// Groups up to this size sit on a small ring; larger ones on a grid.
const SMALL_GROUP = 12;
const GROUP_GAP = 120;

export interface GraphLink {
  source: string;
  target: string;
}

export interface GraphLayout {
  // The archives drawn, with their positions.
  positions: Map<string, Point>;
  // The archives the view is fitted to.
  focus: string[];
  // The archives that take part in no edge and are left out while hidden.
  isolated: number;
}

interface Box {
  ids: string[];
  points: Point[]; // relative to the box's top left corner
  width: number;
  height: number;
}

// The archives linked to one another, largest group first, groups of equal
// size in the order of their first archive.
function connectedGroups(ids: readonly string[], links: readonly GraphLink[]) {
  const known = new Set(ids);
  const parent = new Map<string, string>();
  const root = (id: string): string => {
    let at = id;
    while (parent.get(at) !== at) at = parent.get(at)!;
    parent.set(id, at);
    return at;
  };
  for (const { source, target } of links) {
    if (!known.has(source) || !known.has(target)) continue;
    for (const id of [source, target]) if (!parent.has(id)) parent.set(id, id);
    const [a, b] = [root(source), root(target)];
    if (a !== b) parent.set(b, a);
  }
  const groups = new Map<string, string[]>();
  for (const id of ids) {
    if (!parent.has(id)) continue;
    const key = root(id);
    groups.set(key, [...(groups.get(key) ?? []), id]);
  }
  return [...groups.values()].sort((a, b) => b.length - a.length);
}

function gridBox(ids: string[], columns: number): Box {
  const points = ids.map((_, i) => ({
    x: (i % columns) * CELL_W,
    y: Math.floor(i / columns) * CELL_H,
  }));
  const rows = Math.ceil(ids.length / columns);
  return {
    ids,
    points,
    width: Math.min(ids.length, columns) * CELL_W,
    height: rows * CELL_H,
  };
}

// A pair stands one above the other, as edges leave a node at the bottom and
// enter the next at the top: the archive a relation starts from goes first.
function downward(pair: string[], links: readonly GraphLink[]): string[] {
  const [a, b] = pair;
  const up = links.some((l) => l.source === b && l.target === a);
  const down = links.some((l) => l.source === a && l.target === b);
  return up && !down ? [b!, a!] : pair;
}

function groupBox(ids: string[]): Box {
  if (ids.length > SMALL_GROUP)
    return gridBox(ids, Math.ceil(Math.sqrt(ids.length)));
  // A ring whose nodes stand a cell apart, or a pair one above the other.
  if (ids.length === 2)
    return {
      ids,
      points: [
        { x: 0, y: 0 },
        { x: 0, y: CELL_H * 1.5 },
      ],
      width: CELL_W,
      height: CELL_H * 2.5,
    };
  const r = Math.max(CELL_H, (CELL_W * ids.length) / (2 * Math.PI));
  const points = ids.map((_, i) => {
    const angle = (2 * Math.PI * i) / ids.length - Math.PI / 2;
    return { x: r + Math.cos(angle) * r, y: r + Math.sin(angle) * r };
  });
  return { ids, points, width: 2 * r + CELL_W, height: 2 * r + CELL_H };
}

// Rows of boxes, each row no wider than about the square root of their
// total area (or the widest box), so the clusters fill a view of any shape.
function packRows(boxes: Box[], top: number, positions: Map<string, Point>) {
  const area = boxes.reduce(
    (sum, b) => sum + (b.width + GROUP_GAP) * (b.height + GROUP_GAP),
    0,
  );
  const rowWidth = Math.max(
    Math.sqrt(area) * 1.4,
    ...boxes.map((b) => b.width),
  );
  let x = 0;
  let y = top;
  let rowHeight = 0;
  for (const box of boxes) {
    if (x > 0 && x + box.width > rowWidth) {
      x = 0;
      y += rowHeight + GROUP_GAP;
      rowHeight = 0;
    }
    box.ids.forEach((id, i) =>
      positions.set(id, { x: x + box.points[i]!.x, y: y + box.points[i]!.y }),
    );
    x += box.width + GROUP_GAP;
    rowHeight = Math.max(rowHeight, box.height);
  }
  return boxes.length === 0 ? top : y + rowHeight + GROUP_GAP;
}

export function graphLayout(
  archiveIds: readonly string[],
  links: readonly GraphLink[],
  showIsolated: boolean,
): GraphLayout {
  if (archiveIds.length <= RING_LIMIT) {
    const ring = circleLayout(archiveIds.length);
    return {
      positions: new Map(archiveIds.map((id, i) => [id, ring[i]!])),
      focus: [...archiveIds],
      isolated: 0,
    };
  }
  const groups = connectedGroups(archiveIds, links);
  const linked = new Set(groups.flat());
  const isolated = archiveIds.filter((id) => !linked.has(id));
  const positions = new Map<string, Point>();
  const boxes = groups.map((ids) =>
    groupBox(ids.length === 2 ? downward(ids, links) : ids),
  );
  const below = packRows(boxes, 0, positions);
  // With no edge to draw, hiding the archives without one would leave the
  // canvas empty: they are the whole drawing then, and the view fits them.
  const nothingLinked = groups.length === 0;
  if ((showIsolated || nothingLinked) && isolated.length > 0) {
    const columns = Math.max(6, Math.ceil(Math.sqrt(isolated.length)));
    packRows([gridBox(isolated, columns)], below, positions);
  }
  return {
    positions,
    focus: nothingLinked ? isolated : groups.flat(),
    isolated: nothingLinked ? 0 : isolated.length,
  };
}
