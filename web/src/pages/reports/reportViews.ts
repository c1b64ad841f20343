// What the reports page computes beside the shared report lists: its expiry
// windows, the status text of a row and the counts above the missing list.
import type { MissingDocRow } from "../../core/library/missingDocs";
import { templatedArchiveCount } from "../../core/library/missingDocs";
import type { Archive } from "../../core/bridge/types";

// The windows offered, in days; "All" is a year.
export const EXPIRY_WINDOWS = [30, 60, 90, 365] as const;
export const ALL_WINDOW = 365;

export interface StatusText {
  key:
    | "reminders.due_today"
    | "reports.expiry.overdue_by"
    | "reports.expiry.in_days";
  count: number;
}

export function expiryStatus(days: number): StatusText {
  if (days === 0) return { key: "reminders.due_today", count: 0 };
  if (days < 0) return { key: "reports.expiry.overdue_by", count: -days };
  return { key: "reports.expiry.in_days", count: days };
}

// Archives with a template; of those, the ones missing nothing, and the ones
// missing something required.
export function missingCounts(
  archives: readonly Pick<Archive, "templateId">[],
  rows: readonly MissingDocRow[],
) {
  const templated = templatedArchiveCount(archives);
  return {
    templated,
    complete: templated - rows.length,
    critical: rows.filter((r) => r.missingRequired.length > 0).length,
  };
}
