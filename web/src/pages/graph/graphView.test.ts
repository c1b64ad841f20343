import { describe, expect, it } from "vitest";
import type { Relation, RelationSuggestion } from "../../core/bridge/types";
import {
  acceptedLabel,
  circleLayout,
  graphEdges,
  relationTypesPresent,
} from "./graphView";

describe("circleLayout", () => {
  it.each([
    [3, 220],
    [12, 660],
  ])("%i archives lie on a circle of radius %i", (count, radius) => {
    const points = circleLayout(count);
    expect(points).toHaveLength(count);
    const centre = radius + 60;
    for (const { x, y } of points)
      expect(Math.hypot(x - centre, y - centre)).toBeCloseTo(radius, 6);
    expect(points[0]).toEqual({ x: centre + radius, y: centre });
  });

  it("one archive sits alone, none draws nothing", () => {
    expect(circleLayout(1)).toEqual([{ x: 300, y: 300 }]);
    expect(circleLayout(0)).toEqual([]);
  });
});

describe("graphEdges", () => {
  const relation = (id: string, type: string, label: string | null = null) =>
    ({
      id,
      fromArchiveId: "a",
      toArchiveId: id,
      relationType: type,
      label,
    }) satisfies Relation;
  const relations = [
    relation("b", "spouse"),
    relation("c", "agent_client", "Since 2019"),
    relation("d", "spouse"),
  ];
  const suggestion: RelationSuggestion = {
    fromArchiveId: "c",
    toArchiveId: "e",
    shared: [
      { type: "email", value: "ana@li.example" },
      { type: "name", value: "Ana Li" },
      { type: "idNumber", value: "X1234" },
      { type: "employer", value: "Acme" },
    ],
    strength: 4,
  };
  const name = (type: string) => `<${type}>`;

  it("a type filter hides other relations but keeps every suggestion", () => {
    const edges = graphEdges(
      relations,
      [suggestion],
      new Set(["spouse"]),
      name,
    );
    expect(edges.map((e) => [e.id, e.label])).toEqual([
      ["b", "<spouse>"],
      ["d", "<spouse>"],
      ["suggested:c:e", "+ ana@li.example, Ana Li"],
    ]);
  });

  it("without a filter every relation shows, labelled by its label first", () => {
    const edges = graphEdges(relations, [], new Set(), name);
    expect(edges.map((e) => e.label)).toEqual([
      "<spouse>",
      "Since 2019",
      "<spouse>",
    ]);
  });

  it("relation types are offered in order of first appearance", () => {
    expect(relationTypesPresent(relations)).toEqual(["spouse", "agent_client"]);
  });

  it("an accepted suggestion is labelled with its first three facts", () => {
    expect(acceptedLabel(suggestion)).toBe("ana@li.example, Ana Li, X1234");
    expect(acceptedLabel({ ...suggestion, shared: [] })).toBeUndefined();
  });
});
