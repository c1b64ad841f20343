import { describe, expect, it } from "vitest";
import { archiveChoices } from "./archiveChoices";

const archives = [
  { id: "a", name: "Acme" },
  { id: "b", name: "Bréval SARL" },
  { id: "c", name: "Case Acme 2" },
  { id: "d", name: "Dupont" },
];

describe("archiveChoices", () => {
  it.each([
    [
      "recent first, in recency order",
      "",
      ["d", "gone", "b"],
      ["d", "b", "a", "c"],
    ],
    ["filtered by trimmed lower-case text", "  ACME ", ["c"], ["c", "a"]],
    ["nothing matches", "zzz", ["a"], []],
  ])("%s", (_name, search, recent, want) => {
    expect(archiveChoices(archives, recent, search).map((a) => a.id)).toEqual(
      want,
    );
  });
});
