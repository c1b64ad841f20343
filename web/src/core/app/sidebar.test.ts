import { describe, expect, it } from "vitest";
import { sidebarShape } from "./sidebar";

describe("sidebarShape", () => {
  it.each([
    {
      chosen: true,
      narrow: false,
      opened: false,
      expanded: true,
      pushes: true,
    },
    { chosen: true, narrow: false, opened: true, expanded: true, pushes: true },
    {
      chosen: false,
      narrow: false,
      opened: true,
      expanded: false,
      pushes: false,
    },
    {
      chosen: true,
      narrow: true,
      opened: false,
      expanded: false,
      pushes: false,
    },
    {
      chosen: false,
      narrow: true,
      opened: true,
      expanded: true,
      pushes: false,
    },
    { chosen: true, narrow: true, opened: true, expanded: true, pushes: false },
  ])(
    "chosen open $chosen, narrow $narrow, opened while narrow $opened",
    ({ chosen, narrow, opened, expanded, pushes }) => {
      expect(sidebarShape(chosen, narrow, opened)).toEqual({
        expanded,
        pushesPage: pushes,
      });
    },
  );
});
