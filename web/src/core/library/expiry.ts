// How far away a document's expiry date is, in whole local calendar days.
import type { Archive, ArchiveType, ReportDocument } from "../bridge/types";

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

const DAY_MS = 86_400_000;
const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})/;

// The calendar day a "%Y-%m-%d" text (or a time that begins with one) names,
// as a day count; nothing when the text names no real date.
function dayNumber(text: string): number | null {
  const m = ISO_DATE.exec(text);
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const utc = new Date(Date.UTC(year, month - 1, day));
  if (utc.getUTCMonth() !== month - 1 || utc.getUTCDate() !== day) return null;
  return utc.getTime() / DAY_MS;
}

// Counting on calendar days rather than elapsed time keeps a day that lost or
// gained an hour to a clock change the same length as any other.
function localDayNumber(now: Date): number {
  return Date.UTC(now.getFullYear(), now.getMonth(), now.getDate()) / DAY_MS;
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
  documents: readonly ReportDocument[],
  windowDays: number,
  now: Date = new Date(),
): ExpiryRow[] {
  const byId = new Map(archives.map((a) => [a.id, a]));
  const rows: ExpiryRow[] = [];
  for (const doc of documents) {
    if (!doc.expiryDate) continue;
    const days = daysUntil(doc.expiryDate, now);
    if (days === null || days > windowDays) continue;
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
