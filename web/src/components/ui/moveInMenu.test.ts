// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { moveInMenu } from "./focus";

// A menu of three items and a date field, as the snooze menu holds.
function menu() {
  const box = document.createElement("div");
  box.innerHTML = `
    <button role="menuitem">Tomorrow</button>
    <button role="menuitem">Next week</button>
    <button role="menuitem">Pick a date</button>
    <input type="date" />`;
  document.body.replaceChildren(box);
  return box;
}

function press(key: string, target: Element, box: HTMLElement) {
  let prevented = false;
  moveInMenu({ key, target, preventDefault: () => (prevented = true) }, box);
  return { focused: document.activeElement?.textContent, prevented };
}

describe("moveInMenu", () => {
  it.each([
    { key: "ArrowDown", from: 2, focused: "Tomorrow" },
    { key: "ArrowUp", from: 0, focused: "Pick a date" },
    { key: "ArrowDown", from: 0, focused: "Next week" },
    { key: "End", from: 0, focused: "Pick a date" },
  ])("$key from item $from wraps to $focused", ({ key, from, focused }) => {
    const box = menu();
    const item = box.querySelectorAll<HTMLElement>("[role=menuitem]")[from]!;
    item.focus();
    expect(press(key, item, box)).toEqual({ focused, prevented: true });
  });

  it("leaves the keys typed in a field to the field", () => {
    const box = menu();
    const field = box.querySelector("input")!;
    field.focus();
    expect(press("ArrowDown", field, box).prevented).toBe(false);
    expect(document.activeElement).toBe(field);
  });
});
