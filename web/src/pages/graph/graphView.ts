// What the relation graph draws: where each archive sits, the edges of its
// relations (filtered by type) and of the suggested ones (never filtered).
import type {
  Relation,
  RelationSuggestion,
  SharedFact,
} from "../../core/bridge/types";

// Dark enough for the white type name on a node's badge to read at 4.5:1.
export const ARCHIVE_COLOURS: Record<string, string> = {
  person: "#2563eb",
  company: "#7c3aed",
  case: "#b45309",
  custom: "#4b5563",
};
export const SUGGESTION_COLOUR = "#10b981";
export const RELATION_COLOUR = "#94a3b8";

export function archiveColour(type: string): string {
  return ARCHIVE_COLOURS[type] ?? ARCHIVE_COLOURS.custom!;
}

export interface Point {
  x: number;
  y: number;
}

// The archives on a circle that grows with their number; one sits alone.
export function circleLayout(count: number): Point[] {
  if (count === 0) return [];
  if (count === 1) return [{ x: 300, y: 300 }];
  const r = Math.max(220, 55 * count);
  return Array.from({ length: count }, (_, i) => {
    const angle = (2 * Math.PI * i) / count;
    return { x: Math.cos(angle) * r + r + 60, y: Math.sin(angle) * r + r + 60 };
  });
}

// The relation types present, in order of first appearance.
export function relationTypesPresent(
  relations: readonly Pick<Relation, "relationType">[],
): string[] {
  return [...new Set(relations.map((r) => r.relationType))];
}

export interface GraphEdgeSpec {
  id: string;
  source: string;
  target: string;
  label: string;
  suggestion?: RelationSuggestion;
}

// The edge label is SVG text in the page's font: a full-width plus shows as a
// missing-glyph box where no CJK font is installed, the ASCII one never does.
const SUGGESTION_MARK = "+";

export const suggestionEdgeId = (s: RelationSuggestion) =>
  `suggested:${s.fromArchiveId}:${s.toArchiveId}`;

const firstValues = (shared: readonly SharedFact[], n: number) =>
  shared
    .slice(0, n)
    .map((f) => f.value)
    .join(", ");

// The label a relation made from a suggestion carries; none without facts.
export function acceptedLabel(s: RelationSuggestion): string | undefined {
  return firstValues(s.shared, 3) || undefined;
}

export function graphEdges(
  relations: readonly Relation[],
  suggestions: readonly RelationSuggestion[],
  chosenTypes: ReadonlySet<string>,
  typeName: (type: string) => string,
): GraphEdgeSpec[] {
  const shown = relations.filter(
    (r) => chosenTypes.size === 0 || chosenTypes.has(r.relationType),
  );
  return [
    ...shown.map((r) => ({
      id: r.id,
      source: r.fromArchiveId,
      target: r.toArchiveId,
      label: r.label || typeName(r.relationType),
    })),
    ...suggestions.map((s) => ({
      id: suggestionEdgeId(s),
      source: s.fromArchiveId,
      target: s.toArchiveId,
      label: `${SUGGESTION_MARK} ${firstValues(s.shared, 2)}`,
      suggestion: s,
    })),
  ];
}
