import { describe, expect, it } from "vitest";
import { menuMove } from "./focus";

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
