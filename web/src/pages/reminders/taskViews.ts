// How the task list sorts reminders into its views. Every date is read on the
// local calendar, as the program counts due tasks: "today" is the user's day,
// and so is the day a snooze ends.
import type { Reminder } from "../../core/bridge/types";
import { daysUntil, localDateIn } from "../../core/library/expiry";

export type Bucket = "overdue" | "today" | "week" | "upcoming";
export type TaskView = Bucket | "suggestions" | "done";

export const TASK_VIEWS: readonly TaskView[] = [
  "today",
  "overdue",
  "week",
  "upcoming",
  "suggestions",
  "done",
];

// The types offered when creating a task, in the form's order.
export const TASK_TYPES = [
  "follow_up",
  "confirm",
  "custom",
  "expiry",
  "missing_doc",
] as const;

// A snooze whose date is still ahead; a passed one no longer counts.
export function activeSnooze(r: Reminder, now: Date): string | null {
  return r.status === "snoozed" &&
    r.snoozedUntil !== null &&
    r.snoozedUntil > localDateIn(0, now)
    ? r.snoozedUntil
    : null;
}

export function effectiveDate(r: Reminder, now: Date): string {
  return activeSnooze(r, now) ?? r.dueDate;
}

// A date that cannot be read counts as due today rather than vanishing.
const dayCount = (date: string, now: Date) => daysUntil(date, now) ?? 0;

export function bucketOf(days: number): Bucket {
  if (days < 0) return "overdue";
  if (days === 0) return "today";
  return days <= 7 ? "week" : "upcoming";
}

export function reminderBucket(r: Reminder, now: Date): Bucket {
  return bucketOf(dayCount(effectiveDate(r, now), now));
}

export interface DayBadge {
  key: "tasks.due_today" | "tasks.overdue_by" | "tasks.in_days";
  count: number;
}

// Read from the due date itself: a snoozed task still says how late it is.
export function dayBadge(r: Reminder, now: Date): DayBadge {
  const days = dayCount(r.dueDate, now);
  if (days === 0) return { key: "tasks.due_today", count: 0 };
  if (days < 0) return { key: "tasks.overdue_by", count: -days };
  return { key: "tasks.in_days", count: days };
}

export type TaskGroups = Record<TaskView, Reminder[]> & { active: Reminder[] };

// The reminders of each view, in the list's order.
export function taskGroups(reminders: readonly Reminder[], now: Date) {
  const groups: TaskGroups = {
    today: [],
    overdue: [],
    week: [],
    upcoming: [],
    suggestions: [],
    done: [],
    active: [],
  };
  for (const r of reminders) {
    if (r.isSuggested) groups.suggestions.push(r);
    else if (r.status === "done") groups.done.push(r);
    else if (r.status !== "dismissed") {
      groups.active.push(r);
      groups[reminderBucket(r, now)].push(r);
    }
  }
  return groups;
}
