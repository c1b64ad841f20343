// The file name the export proposes: the archive's name made safe for every
// file system, and the day of the export in UTC.
export function exportFileName(archiveName: string, now: Date): string {
  const safe = archiveName.replace(/[^a-zA-Z0-9_-]/g, "_");
  return `${safe}_${now.toISOString().slice(0, 10)}.zip`;
}
