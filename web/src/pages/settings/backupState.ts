import type { NamedStoredFile, VerifyReport } from "../../core/bridge/types";

// The backup card's warning: unlike the sidebar's health dot, a library that
// was never backed up is overdue, and only whole days count.
const DAY_MS = 86_400_000;
export const BACKUP_OVERDUE_DAYS = 14;

export function isBackupOverdue(
  lastBackupAt: string | null,
  now: Date,
): boolean {
  if (!lastBackupAt) return true;
  const at = new Date(lastBackupAt).getTime();
  if (Number.isNaN(at)) return true;
  return Math.floor((now.getTime() - at) / DAY_MS) > BACKUP_OVERDUE_DAYS;
}

// A backup whose folder holds every listed file, unchanged, and a library
// can be restored, damaged copies and all: they are the best copies there are.
export function isRestorable(report: VerifyReport): boolean {
  return (
    report.mismatches.length === 0 &&
    report.missing.length === 0 &&
    (report.database === "library" || report.database === "encrypted")
  );
}

// Why a backup cannot be restored, in the order the user can mend it: its
// files first, then its copy of the library.
export function unrestorableText(report: VerifyReport, t: Translate): string {
  if (report.mismatches.length > 0 || report.missing.length > 0)
    return t("backup.verify_failed", {
      mismatch: report.mismatches.length,
      missing: report.missing.length,
    });
  if (report.database === "notALibrary")
    return t("backup.verify_not_library", {
      problem: report.databaseProblem ?? "",
    });
  return t("backup.verify_unlisted", {});
}

// A path of a backup's manifest as the user knows it: below the library's folder.
export function storedFileName(backupPath: string): string {
  return backupPath.replace(/^files\//, "");
}

// How many files a warning names before it counts the rest.
export const FILES_NAMED = 5;

export type Translate = (
  key: string,
  values: Record<string, unknown>,
) => string;

// The damaged or missing files of a backup as lines the user recognises: the
// file and the archive (or the Inbox) that holds it, the rest counted.
export function storedFileLines(
  files: readonly NamedStoredFile[],
  t: Translate,
): string[] {
  const lines = files.slice(0, FILES_NAMED).map((file) =>
    file.archiveName === null
      ? t("backup.file_in_inbox", { name: file.fileName })
      : t("backup.file_in_archive", {
          name: file.fileName,
          archive: file.archiveName,
        }),
  );
  const rest = files.length - FILES_NAMED;
  if (rest > 0) lines.push(t("backup.files_more", { count: rest }));
  return lines;
}
