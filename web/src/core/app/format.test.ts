import { describe, expect, it } from "vitest";
import {
  badgeCount,
  formatBytes,
  dateFormatter,
  formatDate,
  platformName,
  relativeTime,
} from "./format";

describe("formatBytes", () => {
  it.each([
    [0, "0 B"],
    [1, "1 B"],
    [1023, "1023 B"],
    [1024, "1 KB"],
    [1536, "1.5 KB"],
    [1048576, "1 MB"],
    [1610612736, "1.5 GB"],
    [5 * 1024 ** 3 + 1, "5 GB"],
    [1024 ** 4, "1 TB"],
    [1024 ** 7, "1048576 PB"],
    [-5, "0 B"],
    [Number.NaN, "0 B"],
  ])("%d -> %s", (count, want) => {
    expect(formatBytes(count)).toBe(want);
  });
});

describe("formatDate", () => {
  it.each([
    { text: "2024-05-01", want: "May 1, 2024" },
    { text: "2023-12-31", want: "Dec 31, 2023" },
    { text: "not a date", want: "not a date" },
  ])("$text", ({ text, want }) => {
    expect(formatDate(text, "en-US")).toBe(want);
  });

  it.each([
    { language: "en", want: "Dec 14, 2026" },
    { language: "fr", want: "14 déc. 2026" },
    { language: "zh-CN", want: "2026年12月14日" },
  ])("follows the page's language $language", ({ language, want }) => {
    expect(formatDate("2026-12-14", language)).toBe(want);
  });

  it("shows a calendar date on its own day in any time zone", () => {
    // Read as UTC midnight, this date would fall on April 30 west of Greenwich.
    const local = new Date(2024, 4, 1).toLocaleDateString("en-US", {
      year: "numeric",
      month: "short",
      day: "numeric",
    });
    expect(formatDate("2024-05-01", "en-US")).toBe(local);
  });

  it("formats many dates with one formatter as the date itself would", () => {
    const format = dateFormatter("fr-FR");
    const parts = { year: "numeric", month: "short", day: "numeric" } as const;
    expect(format("2024-05-01")).toBe(
      new Date(2024, 4, 1).toLocaleDateString("fr-FR", parts),
    );
    const instant = "2024-05-01T23:30:00-04:00";
    expect(format(instant)).toBe(
      new Date(instant).toLocaleDateString("fr-FR", parts),
    );
    expect(format("not a date")).toBe("not a date");
  });
});

describe("platformName", () => {
  it.each([
    [
      "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_4) AppleWebKit/605.1.15",
      "mac",
    ],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36", "windows"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", "linux"],
    ["Mozilla/5.0 (X11; FreeBSD amd64)", "linux"],
    ["curl/8.0", "other"],
  ])("%s -> %s", (agent, want) => {
    expect(platformName(agent)).toBe(want);
  });
});

describe("badgeCount", () => {
  it.each([
    [0, "0"],
    [99, "99"],
    [100, "99+"],
    [120, "99+"],
  ])("%d -> %s", (count, want) => {
    expect(badgeCount(count)).toBe(want);
  });
});

describe("relativeTime", () => {
  const now = new Date("2024-06-10T12:00:00Z");
  const ago = (seconds: number) =>
    new Date(now.getTime() - seconds * 1000).toISOString();

  it.each([
    {
      name: "in the future",
      createdAt: ago(-30),
      want: ["notifications.time_now", 0],
    },
    { name: "59 s", createdAt: ago(59), want: ["notifications.time_now", 0] },
    { name: "60 s", createdAt: ago(60), want: ["notifications.time_min", 1] },
    {
      name: "59 min 59 s",
      createdAt: ago(3599),
      want: ["notifications.time_min", 59],
    },
    {
      name: "60 min",
      createdAt: ago(3600),
      want: ["notifications.time_hour", 1],
    },
    {
      name: "23 h 59 min",
      createdAt: ago(86399),
      want: ["notifications.time_hour", 23],
    },
    {
      name: "24 h",
      createdAt: ago(86400),
      want: ["notifications.time_day", 1],
    },
    {
      name: "10 days",
      createdAt: ago(10 * 86400 + 5),
      want: ["notifications.time_day", 10],
    },
    {
      name: "unreadable",
      createdAt: "soon",
      want: ["notifications.time_now", 0],
    },
  ])("$name", ({ createdAt, want }) => {
    const { key, count } = relativeTime(createdAt, now);
    expect([key, count]).toEqual(want);
  });
});
