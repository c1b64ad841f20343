import { describe, expect, it } from "vitest";
import en from "../../i18n/en.json";
import fr from "../../i18n/fr.json";
import zh from "../../i18n/zh-CN.json";
import { errorSentence } from "./errorSentences";

function lookUp(table: unknown, key: string): unknown {
  return key
    .split(".")
    .reduce<unknown>(
      (node, part) =>
        node && typeof node === "object"
          ? (node as Record<string, unknown>)[part]
          : undefined,
      table,
    );
}

describe("system failures in sentences of ours", () => {
  it.each([
    {
      raw: "No space left on device (os error 28)",
      key: "errors.disk_full",
    },
    {
      raw: "pre-update snapshot failed: database or disk is full",
      key: "errors.disk_full",
    },
    {
      raw: "Write error: No space left on device",
      key: "errors.disk_full",
    },
    {
      raw: "Cannot create directory: Read-only file system (os error 30)",
      key: "errors.read_only_disk",
    },
    {
      raw: "attempt to write a readonly database",
      key: "errors.read_only_disk",
    },
    {
      raw: "Permission denied (os error 13)",
      key: "errors.permission_denied",
    },
    { raw: "Write error: Bad file descriptor", key: "errors.write_failed" },
    { raw: "disk I/O error", key: "errors.write_failed" },
    {
      // Not the write failure that its engine text alone would be.
      raw: "The library's drive could not be read: disk I/O error",
      key: "errors.library_drive_unreadable",
    },
    {
      raw: "This archive is in the trash: restore it first.",
      key: "errors.archive_in_trash",
    },
    { raw: "This relation already exists.", key: "relations.already_exists" },
  ])("$raw", ({ raw, key }) => {
    expect(errorSentence(raw)).toEqual({ key, values: {} });
  });

  it.each([
    {
      raw: "The data folder /media/usb/com.kestrova.app cannot be written.",
      key: "errors.data_folder_unwritable",
      path: "/media/usb/com.kestrova.app",
    },
    {
      // A folder whose name holds "is full, so" is still named whole.
      raw: "The disk that holds the data folder /home/é/is full, so x is full, so the library cannot be opened. Nothing is lost: free some space on that disk (empty the trash, move or delete large files), then choose Retry.",
      key: "errors.data_folder_full",
      path: "/home/é/is full, so x",
    },
    {
      raw: "The storage folder /mnt/Disque: été is not available: is its drive connected?",
      key: "errors.storage_folder_unavailable",
      path: "/mnt/Disque: été",
    },
  ])("names the folder of $key", ({ raw, key, path }) => {
    expect(errorSentence(raw)).toEqual({ key, values: { path } });
  });

  it.each([
    "duplicate:d-1",
    "Sidecar request failed: connection refused",
    "UNIQUE constraint failed: archive_relations.from_archive_id",
    "Archive not found",
    "os error 280 is not ours",
    "The data folder /x cannot be written. And more",
    "This archive is in the trash: restore it first. Or not",
  ])("leaves %s as it is", (raw) => {
    expect(errorSentence(raw)).toBeNull();
  });

  it("has every sentence in the three languages, with its folder", () => {
    const sentences = [
      "No space left on device (os error 28)",
      "Read-only file system (os error 30)",
      "Permission denied (os error 13)",
      "Write error: x",
      "The library's drive could not be read: disk I/O error",
      "The data folder /d cannot be written.",
      "The disk that holds the data folder /d is full, so the library cannot be opened. Free it.",
      "The storage folder /s is not available: is its drive connected?",
      "This archive is in the trash: restore it first.",
      "This relation already exists.",
    ].map((raw) => errorSentence(raw)!);
    for (const { key, values } of sentences)
      for (const table of [en, fr, zh]) {
        const sentence = lookUp(table, key);
        expect(typeof sentence, key).toBe("string");
        for (const name of Object.keys(values))
          expect(sentence as string).toContain(`{{${name}}}`);
      }
  });
});
