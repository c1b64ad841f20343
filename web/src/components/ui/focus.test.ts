import { describe, expect, it } from "vitest";
import { menuMove, rowInPlaceOf } from "./focus";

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

describe("the row that takes a removed row's place", () => {
  it.each([
    [0, 2, 0],
    [1, 2, 1],
    [2, 2, 1],
    [5, 3, 2],
    [0, 0, null],
  ])("row %i of a list now %i long leads to %s", (at, count, want) => {
    expect(rowInPlaceOf(at, count)).toBe(want);
  });
});
