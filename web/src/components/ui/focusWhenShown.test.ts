// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { focusWhenShown } from "./focus";

const heading = (text: string) => {
  const h1 = document.createElement("h1");
  h1.textContent = text;
  return h1;
};
const find = () => document.querySelector<HTMLElement>("h1");
// Lets the mutation observer see what was just added.
const observed = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  document.body.replaceChildren();
  vi.useRealTimers();
});

describe("focus on what a change draws", () => {
  it("focuses a heading drawn after the wait starts, making it focusable", async () => {
    focusWhenShown(find);
    document.body.append(heading("Inbox"));
    await observed();
    expect(document.activeElement?.textContent).toBe("Inbox");
    expect(find()?.tabIndex).toBe(-1);
  });

  it("leaves the focus where the user put it meanwhile", async () => {
    const field = document.createElement("input");
    document.body.append(field);
    focusWhenShown(find);
    field.focus();
    document.body.append(heading("Inbox"));
    await observed();
    expect(document.activeElement).toBe(field);
  });

  it("gives up after its bound", async () => {
    vi.useFakeTimers();
    focusWhenShown(find, 100);
    vi.advanceTimersByTime(100);
    vi.useRealTimers();
    document.body.append(heading("Late"));
    await observed();
    expect(document.activeElement).toBe(document.body);
  });

  it("does nothing once stopped", async () => {
    const stop = focusWhenShown(find);
    stop();
    document.body.append(heading("Gone"));
    await observed();
    expect(document.activeElement).toBe(document.body);
  });
});
