import { describe, expect, it } from "vitest";
import { menuMove, radioMove, successorKey } from "./focus";

describe("menu arrow keys", () => {
  it.each([
    ["ArrowDown", 0, 3, 1],
    ["ArrowDown", 2, 3, 0],
    ["ArrowDown", -1, 3, 0],
    ["ArrowUp", 0, 3, 2],
    ["ArrowUp", 2, 3, 1],
    ["ArrowUp", -1, 3, 2],
    ["Home", 2, 3, 0],
    ["End", 0, 3, 2],
    ["Enter", 1, 3, null],
    ["ArrowDown", -1, 0, null],
  ])("%s from %i of %i leads to %s", (key, at, count, want) => {
    expect(menuMove(key, at, count)).toBe(want);
  });
});

describe("radio group arrow keys", () => {
  it.each([
    ["ArrowRight", 0, 3, 1],
    ["ArrowDown", 2, 3, 0],
    ["ArrowLeft", 0, 3, 2],
    ["ArrowUp", 1, 3, 0],
    ["Home", 2, 3, null],
    ["Tab", 0, 3, null],
    [" ", 0, 3, null],
  ])("%s from %i of %i leads to %s", (key, at, count, want) => {
    expect(radioMove(key, at, count)).toBe(want);
  });
});

describe("the row that takes a removed row's place", () => {
  it.each([
    ["the one that followed it", ["a", "b", "c"], "b", ["a", "c"], "c"],
    ["the second, when the first went", ["a", "b", "c"], "a", ["b", "c"], "b"],
    ["the one before it, at the end", ["a", "b", "c"], "c", ["a", "b"], "b"],
    [
      "a later one, its neighbour gone too",
      ["a", "b", "c", "d"],
      "b",
      ["a", "d"],
      "d",
    ],
    [
      "the nearest before, all after gone",
      ["a", "b", "c", "d"],
      "c",
      ["a", "b"],
      "b",
    ],
    [
      "the last one left, when the list shrank past it",
      ["a", "b", "c", "d", "e", "f"],
      "f",
      ["a", "b", "c"],
      "c",
    ],
    ["itself, when it only moved", ["a", "b", "c"], "b", ["b", "a", "c"], "b"],
    ["a new row, when all it knew are gone", ["a"], "a", ["x"], "x"],
    ["none, when the list is empty", ["a"], "a", [], null],
  ])("%s", (_name, before, gone, after, want) => {
    expect(successorKey(before, gone, after)).toBe(want);
  });
});
