import { describe, expect, it } from "vitest";
import { createAppStore, withVisit } from "./appStore";
import { ocrProgressStore } from "./ocrProgressStore";
import { createAnnouncerStore } from "./announcerStore";
import { createToastStore, type ToastClock } from "./toastStore";

describe("recent archives", () => {
  it.each([
    { name: "first visit", recent: [], id: "a", want: ["a"] },
    {
      name: "new id goes first",
      recent: ["b", "c"],
      id: "a",
      want: ["a", "b", "c"],
    },
    {
      name: "a revisit moves up, once",
      recent: ["b", "a", "c"],
      id: "a",
      want: ["a", "b", "c"],
    },
    { name: "already first", recent: ["a", "b"], id: "a", want: ["a", "b"] },
    {
      name: "the ninth drops the oldest",
      recent: ["1", "2", "3", "4", "5", "6", "7", "8"],
      id: "9",
      want: ["9", "1", "2", "3", "4", "5", "6", "7"],
    },
    {
      name: "a revisit in a full list keeps all eight",
      recent: ["1", "2", "3", "4", "5", "6", "7", "8"],
      id: "8",
      want: ["8", "1", "2", "3", "4", "5", "6", "7"],
    },
  ])("$name", ({ recent, id, want }) => {
    expect(withVisit(recent, id)).toEqual(want);
    const store = createAppStore();
    store.getState().setRecentArchiveIds(recent);
    store.getState().trackArchiveVisit(id);
    expect(store.getState().recentArchiveIds).toEqual(want);
  });

  it("setting the list keeps at most eight", () => {
    const store = createAppStore();
    store
      .getState()
      .setRecentArchiveIds(["1", "2", "3", "4", "5", "6", "7", "8", "9", "10"]);
    expect(store.getState().recentArchiveIds).toEqual([
      "1",
      "2",
      "3",
      "4",
      "5",
      "6",
      "7",
      "8",
    ]);
  });
});

// A clock whose timers run only when the test says so.
function manualClock() {
  const timers: { run: () => void; ms: number }[] = [];
  let next = 0;
  const clock: ToastClock = {
    later: (run, ms) => void timers.push({ run, ms }),
    newId: () => `t${++next}`,
  };
  return { clock, timers };
}

describe("toasts", () => {
  it("fills the defaults and answers the id", () => {
    const { clock } = manualClock();
    const store = createToastStore(clock);
    const id = store.getState().push({ message: "Saved" });
    expect(id).toBe("t1");
    expect(store.getState().toasts).toEqual([
      { id: "t1", message: "Saved", variant: "info", duration: 3000 },
    ]);
  });

  it("keeps the oldest first and removes each after its own duration", () => {
    const { clock, timers } = manualClock();
    const store = createToastStore(clock);
    store.getState().push({
      message: "one",
      duration: 3500,
      variant: "error",
      detail: "a.pdf",
    });
    store.getState().push({ message: "two" });
    expect(store.getState().toasts.map((t) => t.message)).toEqual([
      "one",
      "two",
    ]);
    expect(timers.map((t) => t.ms)).toEqual([3500, 3000]);
    timers[1].run();
    expect(store.getState().toasts.map((t) => t.message)).toEqual(["one"]);
    expect(store.getState().toasts[0]).toMatchObject({
      variant: "error",
      detail: "a.pdf",
    });
  });

  it("keeps a toast of duration 0 until dismissed", () => {
    const { clock, timers } = manualClock();
    const store = createToastStore(clock);
    const id = store.getState().push({ message: "sticky", duration: 0 });
    expect(timers).toEqual([]);
    store.getState().dismiss(id);
    expect(store.getState().toasts).toEqual([]);
  });

  it("a timer after an early dismissal removes nothing else", () => {
    const { clock, timers } = manualClock();
    const store = createToastStore(clock);
    const first = store.getState().push({ message: "first" });
    store.getState().push({ message: "second", duration: 0 });
    store.getState().dismiss(first);
    timers[0].run();
    expect(store.getState().toasts.map((t) => t.message)).toEqual(["second"]);
  });
});

describe("OCR progress", () => {
  it("replaces positions whole and clears one document's pages", () => {
    const s = ocrProgressStore.getState();
    s.setPositions({ a: { pos: 1, total: 2 }, b: { pos: 2, total: 2 } });
    ocrProgressStore.getState().setPositions({ b: { pos: 1, total: 1 } });
    expect(ocrProgressStore.getState().positions).toEqual({
      b: { pos: 1, total: 1 },
    });

    ocrProgressStore.getState().setPageProgress("a", { page: 3, total: 10 });
    ocrProgressStore.getState().setPageProgress("b", { page: 1, total: 2 });
    ocrProgressStore.getState().clearPageProgress("a");
    expect(ocrProgressStore.getState().pages).toEqual({
      b: { page: 1, total: 2 },
    });
  });
});

describe("announcer", () => {
  it("gives each message its own serial, so a repeat is heard again", () => {
    const store = createAnnouncerStore();
    store.getState().announce("Task created");
    const first = store.getState().last;
    store.getState().announce("Task created");
    const second = store.getState().last;
    expect(first?.message).toBe("Task created");
    expect(second?.message).toBe("Task created");
    expect(second?.serial).not.toBe(first?.serial);
  });

  it("says nothing for an empty message", () => {
    const store = createAnnouncerStore();
    store.getState().announce("Saved");
    store.getState().announce("  ");
    expect(store.getState().last?.message).toBe("Saved");
  });
});
