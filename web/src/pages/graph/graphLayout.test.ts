import { describe, expect, it } from "vitest";
import { graphLayout, type GraphLink } from "./graphLayout";
import { circleLayout, type Point } from "./graphView";

const archives = (n: number) => Array.from({ length: n }, (_, i) => `a${i}`);
const link = (a: number, b: number): GraphLink => ({
  source: `a${a}`,
  target: `a${b}`,
});

// A node is at most 14rem wide and about 4rem high.
const NODE_W = 224;
const NODE_H = 64;

function overlapping(positions: Map<string, Point>): [string, string][] {
  const entries = [...positions];
  const found: [string, string][] = [];
  for (let i = 0; i < entries.length; i += 1)
    for (let j = i + 1; j < entries.length; j += 1) {
      const [a, p] = entries[i]!;
      const [b, q] = entries[j]!;
      if (Math.abs(p.x - q.x) < NODE_W && Math.abs(p.y - q.y) < NODE_H)
        found.push([a, b]);
    }
  return found;
}

describe("graphLayout", () => {
  it.each([3, 12, 20])("keeps %i archives on the ring, related or not", (n) => {
    const layout = graphLayout(archives(n), [link(0, 1)], false);
    expect([...layout.positions.values()]).toEqual(circleLayout(n));
    expect(layout.focus).toEqual(archives(n));
    expect(layout.isolated).toBe(0);
  });

  it.each([
    { name: "no edge at all", n: 30, links: [] },
    {
      name: "edges only to archives no longer listed",
      n: 30,
      links: [{ source: "a3", target: "gone" }],
    },
    { name: "no edge at all", n: 314, links: [] },
  ])(
    "draws all $n archives and fits the view to them with $name",
    ({ n, links }) => {
      const layout = graphLayout(archives(n), links, false);
      expect([...layout.positions.keys()].sort()).toEqual(archives(n).sort());
      expect(layout.focus.sort()).toEqual(archives(n).sort());
      // Nothing is hidden, so there is nothing to show on demand.
      expect(layout.isolated).toBe(0);
      expect(overlapping(layout.positions)).toEqual([]);
    },
  );

  it.each([
    [120, 250],
    [250, 120],
  ])(
    "draws the one relation among 314 archives, from a%i down to a%i, and fits the view to it",
    (from, to) => {
      const layout = graphLayout(archives(314), [link(from, to)], false);
      expect([...layout.positions.keys()].sort()).toEqual(["a120", "a250"]);
      expect(layout.focus.sort()).toEqual(["a120", "a250"]);
      expect(layout.isolated).toBe(312);
      const p = layout.positions.get(`a${from}`)!;
      const q = layout.positions.get(`a${to}`)!;
      expect(p.x).toBe(q.x);
      expect(p.y).toBeLessThan(q.y);
      expect(q.y - p.y).toBeLessThan(400);
    },
  );

  it("places the archives without relations below the clusters when asked", () => {
    const layout = graphLayout(
      archives(314),
      [link(120, 250), link(250, 7)],
      true,
    );
    expect(layout.positions.size).toBe(314);
    expect(layout.focus.sort()).toEqual(["a120", "a250", "a7"]);
    const clusterBottom = Math.max(
      ...layout.focus.map((id) => layout.positions.get(id)!.y),
    );
    for (const [id, { y }] of layout.positions)
      if (!layout.focus.includes(id))
        expect(y).toBeGreaterThan(clusterBottom + NODE_H);
    expect(overlapping(layout.positions)).toEqual([]);
  });

  it("keeps each group together and apart from the others in a large library", () => {
    // A hub with 40 neighbours, a triangle, 300 pairs and a relation to an
    // archive no longer in the list.
    const links = [
      ...Array.from({ length: 40 }, (_, i) => link(0, 1 + i)),
      link(100, 101),
      link(101, 102),
      link(102, 100),
      ...Array.from({ length: 300 }, (_, i) =>
        link(1000 + 2 * i, 1001 + 2 * i),
      ),
      { source: "a3", target: "gone" },
    ];
    const layout = graphLayout(archives(3000), links, true);
    expect(layout.positions.size).toBe(3000);
    expect(layout.focus).toHaveLength(41 + 3 + 600);
    expect(layout.isolated).toBe(3000 - 644);
    expect(layout.positions.has("gone")).toBe(false);
    expect(overlapping(layout.positions)).toEqual([]);
    // The largest group comes first, at the top left.
    expect(layout.positions.get("a0")).toEqual({ x: 0, y: 0 });
    const span = (ids: string[]) => {
      const ps = ids.map((id) => layout.positions.get(id)!);
      const xs = ps.map((p) => p.x);
      const ys = ps.map((p) => p.y);
      return [
        Math.min(...xs),
        Math.min(...ys),
        Math.max(...xs),
        Math.max(...ys),
      ];
    };
    const [x0, y0, x1, y1] = span(layout.focus);
    // The clusters fill a view of a usual shape, not one long line.
    expect((x1 - x0) / (y1 - y0)).toBeGreaterThan(0.5);
    expect((x1 - x0) / (y1 - y0)).toBeLessThan(4);
    const [tx0, ty0, tx1, ty1] = span(["a100", "a101", "a102"]);
    expect(Math.max(tx1 - tx0, ty1 - ty0)).toBeLessThan(500);
  });
});
