// The types of relation between archives that the page offers by name.
export const RELATION_TYPES = [
  "spouse",
  "parent_child",
  "employer_employee",
  "agent_client",
  "related_case",
  "other",
] as const;

export type RelationType = (typeof RELATION_TYPES)[number];

export function isRelationType(type: string): type is RelationType {
  return (RELATION_TYPES as readonly string[]).includes(type);
}
