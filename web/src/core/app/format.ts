// Shared formatting: sizes, dates, counts and the platform the page runs on.

const BYTE_UNITS = ["B", "KB", "MB", "GB", "TB", "PB"];

// 0 -> "0 B", 1536 -> "1.5 KB", 1048576 -> "1 MB": one decimal, ".0" dropped.
export function formatBytes(count: number): string {
  if (!Number.isFinite(count) || count <= 0) return "0 B";
  const index = Math.min(
    BYTE_UNITS.length - 1,
    Math.max(0, Math.floor(Math.log(count) / Math.log(1024))),
  );
  const value = (count / 1024 ** index).toFixed(1).replace(/\.0$/, "");
  return `${value} ${BYTE_UNITS[index]}`;
}

const DATE_ONLY = /^(\d{4})-(\d{2})-(\d{2})$/;

// A calendar date ("2024-05-01") is that day wherever the page runs; an
// instant is shown on the local calendar.
function parseDate(text: string): Date {
  const day = DATE_ONLY.exec(text);
  if (day) return new Date(Number(day[1]), Number(day[2]) - 1, Number(day[3]));
  return new Date(text);
}

const DATE_PARTS: Intl.DateTimeFormatOptions = {
  year: "numeric",
  month: "short",
  day: "numeric",
};

// `formatDate` for many dates shown at once: making the formatter is most of
// the cost of formatting one date. Made afresh for each use, it follows a
// change of the system's time zone as `formatDate` does. The locale is the
// page's language, never left to the system: a page in French shows French
// dates whatever the machine's locale.
export function dateFormatter(locale: string): (text: string) => string {
  const format = new Intl.DateTimeFormat(locale, DATE_PARTS);
  return (text) => {
    const date = parseDate(text);
    return Number.isNaN(date.getTime()) ? text : format.format(date);
  };
}

// The date in `locale` (the page's language): numeric year, short month
// name, numeric day. Text that is no date is shown as it is.
export function formatDate(text: string, locale: string): string {
  return dateFormatter(locale)(text);
}

export type PlatformName = "mac" | "windows" | "linux" | "other";

export function platformName(
  userAgent: string = typeof navigator === "undefined"
    ? ""
    : navigator.userAgent,
): PlatformName {
  if (/Mac/i.test(userAgent)) return "mac";
  if (/Win/i.test(userAgent)) return "windows";
  if (/Linux|X11/i.test(userAgent)) return "linux";
  return "other";
}

// Counts in badges stop at "99+".
export function badgeCount(count: number): string {
  return count > 99 ? "99+" : String(count);
}

export interface RelativeTime {
  key:
    | "notifications.time_now"
    | "notifications.time_min"
    | "notifications.time_hour"
    | "notifications.time_day";
  count: number;
}

// How long ago `createdAt` was, as a translation key with its count.
export function relativeTime(
  createdAt: string,
  now: Date = new Date(),
): RelativeTime {
  const seconds = Math.max(
    0,
    Math.floor((now.getTime() - new Date(createdAt).getTime()) / 1000),
  );
  if (!(seconds >= 60)) return { key: "notifications.time_now", count: 0 };
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return { key: "notifications.time_min", count: minutes };
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return { key: "notifications.time_hour", count: hours };
  return { key: "notifications.time_day", count: Math.floor(hours / 24) };
}
