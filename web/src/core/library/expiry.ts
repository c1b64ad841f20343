// How far away a document's expiry date is, in whole local calendar days.
import type { Archive, ArchiveType, ReportItem } from "../bridge/types";

export type ExpiryBucket = "overdue" | "30" | "60" | "90" | "later";

export interface ExpiryRow {
  archiveId: string;
  archiveName: string;
  archiveType: ArchiveType;
  docId: string;
  filename: string;
  documentType: string | null;
  expiryDate: string;
  days: number;
  bucket: ExpiryBucket;
}

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})/;

// Days in each month of a common year; February gains one in a leap year.
const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

function isLeapYear(year: number): boolean {
  return year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0);
}

// Days since 1970-01-01 of a proleptic Gregorian date, counted without a
// `Date`: the reports count the days of many thousands of documents.
function civilDayNumber(year: number, month: number, day: number): number {
  const y = month <= 2 ? year - 1 : year;
  const era = Math.floor(y / 400);
  const yearOfEra = y - era * 400;
  const dayOfYear =
    Math.floor((153 * (month + (month > 2 ? -3 : 9)) + 2) / 5) + day - 1;
  const dayOfEra =
    yearOfEra * 365 +
    Math.floor(yearOfEra / 4) -
    Math.floor(yearOfEra / 100) +
    dayOfYear;
  return era * 146_097 + dayOfEra - 719_468;
}

// The calendar day a "%Y-%m-%d" text (or a time that begins with one) names,
// as a day count; nothing when the text names no real date.
function dayNumber(text: string): number | null {
  const m = ISO_DATE.exec(text);
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (month < 1 || month > 12 || day < 1) return null;
  const monthDays =
    MONTH_DAYS[month - 1] + (month === 2 && isLeapYear(year) ? 1 : 0);
  return day > monthDays ? null : civilDayNumber(year, month, day);
}

// Counting on calendar days rather than elapsed time keeps a day that lost or
// gained an hour to a clock change the same length as any other.
function localDayNumber(now: Date): number {
  return civilDayNumber(now.getFullYear(), now.getMonth() + 1, now.getDate());
}

// Whole days from today to the date; negative when it is past, nothing when
// the text is not a date.
export function daysUntil(date: string, now: Date = new Date()): number | null {
  const target = dayNumber(date);
  return target === null ? null : target - localDayNumber(now);
}

// The local calendar date `days` after today, as "%Y-%m-%d".
export function localDateIn(days: number, now: Date = new Date()): string {
  const day = new Date(now.getFullYear(), now.getMonth(), now.getDate() + days);
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${day.getFullYear()}-${pad(day.getMonth() + 1)}-${pad(day.getDate())}`;
}

export function expiryBucket(days: number): ExpiryBucket {
  if (days < 0) return "overdue";
  if (days <= 30) return "30";
  if (days <= 60) return "60";
  if (days <= 90) return "90";
  return "later";
}

// One row per archive link of every document expiring within `windowDays`
// (past dates included), soonest first.
export function expiryRows(
  archives: readonly Pick<Archive, "id" | "name" | "type">[],
  documents: readonly ReportItem[],
  windowDays: number,
  now: Date = new Date(),
): ExpiryRow[] {
  const byId = new Map(archives.map((a) => [a.id, a]));
  const today = localDayNumber(now);
  const rows: ExpiryRow[] = [];
  for (const doc of documents) {
    if (!doc.expiryDate) continue;
    const target = dayNumber(doc.expiryDate);
    if (target === null || target - today > windowDays) continue;
    const days = target - today;
    for (const archiveId of doc.archiveIds) {
      const archive = byId.get(archiveId);
      if (!archive) continue;
      rows.push({
        archiveId,
        archiveName: archive.name,
        archiveType: archive.type,
        docId: doc.id,
        filename: doc.title || doc.filename,
        documentType: doc.documentType,
        expiryDate: doc.expiryDate,
        days,
        bucket: expiryBucket(days),
      });
    }
  }
  // Array sort is stable, so ties keep the documents' order.
  return rows.sort((a, b) => a.days - b.days);
}
