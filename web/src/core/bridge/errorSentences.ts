// Failures the system, the disk or the database engine worded ("No space left
// on device (os error 28)", "database or disk is full", …) told in a sentence
// of ours. The raw text stays in the program's log; the page shows the
// sentence. Sentences the program already words in English and that carry a
// folder are recognised too, so that they read in the user's language.

export interface ErrorSentence {
  key: string;
  values: Record<string, string>;
}

type Rule = readonly [RegExp, string];

// First match wins: a full disk is named before the generic write failure
// that a zip writer puts in front of it ("Write error: No space left…").
const RULES: readonly Rule[] = [
  [
    /^The library's drive could not be read: /,
    "errors.library_drive_unreadable",
  ],
  [
    /^The storage folder (?<path>.+) is not available: is its drive connected\?$/s,
    "errors.storage_folder_unavailable",
  ],
  [
    /^The data folder (?<path>.+) cannot be written\.$/s,
    "errors.data_folder_unwritable",
  ],
  [
    /^The disk that holds the data folder (?<path>.+) is full, so the library cannot be opened\. /s,
    "errors.data_folder_full",
  ],
  [
    /^This archive is in the trash: restore it first\.$/,
    "errors.archive_in_trash",
  ],
  [/^This relation already exists\.$/, "relations.already_exists"],
  [
    /No space left on device|\(os error 28\)|database or disk is full/,
    "errors.disk_full",
  ],
  [
    /Read-only file system|\(os error 30\)|attempt to write a readonly database/,
    "errors.read_only_disk",
  ],
  [
    /Permission denied|\(os error 13\)|Operation not permitted|\(os error 1\)/,
    "errors.permission_denied",
  ],
  [
    /^Write error\b|disk I\/O error|Input\/output error|\(os error 5\)/,
    "errors.write_failed",
  ],
];

// The sentence for `text`, or null for a failure that is already ours.
export function errorSentence(text: string): ErrorSentence | null {
  for (const [pattern, key] of RULES) {
    const match = pattern.exec(text);
    if (match) return { key, values: { ...match.groups } };
  }
  return null;
}
