import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { badgeCount } from "../../core/app/format";
import type { Reminder } from "../../core/bridge/types";
import { localDateIn } from "../../core/library/expiry";
import { dayBadge, taskGroups } from "./taskViews";

const savedZone = process.env.TZ;
beforeEach(() => {
  vi.useFakeTimers();
  process.env.TZ = "Europe/Paris";
  vi.setSystemTime(new Date("2026-06-10T09:00:00+02:00"));
});
afterEach(() => {
  vi.useRealTimers();
  process.env.TZ = savedZone;
});

function reminder(extra: Partial<Reminder>): Reminder {
  return {
    id: "r1",
    archiveId: "a1",
    documentId: null,
    type: "follow_up",
    title: "Call back",
    dueDate: "2026-06-10",
    advanceDays: 0,
    repeat: null,
    notes: null,
    isAutoCreated: false,
    isDismissed: false,
    isSuggested: false,
    status: "open",
    snoozedUntil: null,
    dismissReason: null,
    completedAt: null,
    createdAt: "2026-06-01T00:00:00Z",
    archiveName: "Ana Li",
    documentName: null,
    ...extra,
  };
}

// The views that list the reminder.
function viewsOf(r: Reminder): string[] {
  const groups = taskGroups([r], new Date());
  return Object.entries(groups)
    .filter(([view, list]) => view !== "active" && list.length > 0)
    .map(([view]) => view);
}

describe("task views", () => {
  it.each([
    { due: "2026-06-10", view: "today", badge: ["tasks.due_today", 0] },
    { due: "2026-06-09", view: "overdue", badge: ["tasks.overdue_by", 1] },
    { due: "2026-06-17", view: "week", badge: ["tasks.in_days", 7] },
    { due: "2026-06-18", view: "upcoming", badge: ["tasks.in_days", 8] },
  ])("due $due is in $view", ({ due, view, badge }) => {
    const r = reminder({ dueDate: due });
    expect(viewsOf(r)).toEqual([view]);
    const { key, count } = dayBadge(r, new Date());
    expect([key, count]).toEqual(badge);
  });

  it("a task due yesterday and snoozed until tomorrow is this week's, still overdue by a day", () => {
    const r = reminder({
      dueDate: "2026-06-09",
      status: "snoozed",
      snoozedUntil: "2026-06-11",
    });
    expect(viewsOf(r)).toEqual(["week"]);
    expect(dayBadge(r, new Date())).toEqual({
      key: "tasks.overdue_by",
      count: 1,
    });
  });

  it("a snooze that has ended leaves the task on its due date", () => {
    const r = reminder({
      dueDate: "2026-06-20",
      status: "snoozed",
      snoozedUntil: "2026-06-10",
    });
    expect(viewsOf(r)).toEqual(["upcoming"]);
  });

  it("suggestions and done tasks have views of their own, dismissed ones none", () => {
    expect(viewsOf(reminder({ isSuggested: true }))).toEqual(["suggestions"]);
    expect(viewsOf(reminder({ status: "done" }))).toEqual(["done"]);
    expect(viewsOf(reminder({ status: "dismissed" }))).toEqual([]);
  });

  it("120 overdue tasks show as 99+", () => {
    const late = Array.from({ length: 120 }, (_, i) =>
      reminder({ id: `r${i}`, dueDate: "2026-05-01" }),
    );
    const groups = taskGroups(late, new Date());
    expect(badgeCount(groups.overdue.length)).toBe("99+");
    expect(groups.active).toHaveLength(120);
  });
});

describe("snooze dates near midnight", () => {
  it.each([
    // 08:00 on the 11th in Auckland is still the 10th in UTC.
    [
      "Pacific/Auckland",
      "2026-06-11T08:00:00+12:00",
      "2026-06-12",
      "2026-06-18",
    ],
    [
      "Pacific/Auckland",
      "2026-06-10T23:59:00+12:00",
      "2026-06-11",
      "2026-06-17",
    ],
    // 17:00 on the 10th in Los Angeles is already the 11th in UTC.
    [
      "America/Los_Angeles",
      "2026-06-10T17:00:00-07:00",
      "2026-06-11",
      "2026-06-17",
    ],
    [
      "America/Los_Angeles",
      "2026-06-11T00:01:00-07:00",
      "2026-06-12",
      "2026-06-18",
    ],
  ])(
    "in %s at %s, tomorrow is %s and next week %s",
    (zone, instant, tomorrow, nextWeek) => {
      process.env.TZ = zone;
      vi.setSystemTime(new Date(instant));
      expect(localDateIn(1)).toBe(tomorrow);
      expect(localDateIn(7)).toBe(nextWeek);
      // A task snoozed until tomorrow is one day away, never due today.
      const snoozed = reminder({
        dueDate: localDateIn(-3),
        status: "snoozed",
        snoozedUntil: localDateIn(1),
      });
      expect(viewsOf(snoozed)).toEqual(["week"]);
    },
  );
});
