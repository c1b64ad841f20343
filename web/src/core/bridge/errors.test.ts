import { describe, expect, it } from "vitest";
import {
  duplicateDocumentId,
  errorText,
  isDuplicateError,
  isSidecarUnreachable,
  isUniqueConstraintError,
} from "./errors";

describe("recognised error texts", () => {
  it.each([
    { error: "duplicate:d-1", duplicate: "d-1", sidecar: false, unique: false },
    {
      error: "Already a duplicate:d-1",
      duplicate: null,
      sidecar: false,
      unique: false,
    },
    {
      error: "Sidecar request failed: connection refused",
      duplicate: null,
      sidecar: true,
      unique: false,
    },
    {
      error: "OCR: Sidecar request failed",
      duplicate: null,
      sidecar: true,
      unique: false,
    },
    {
      error: "UNIQUE constraint failed: archive_relations.from_archive_id",
      duplicate: null,
      sidecar: false,
      unique: true,
    },
    {
      error: new Error("duplicate:d-2"),
      duplicate: "d-2",
      sidecar: false,
      unique: false,
    },
  ])("$error", ({ error, duplicate, sidecar, unique }) => {
    expect(duplicateDocumentId(error)).toBe(duplicate);
    expect(isDuplicateError(error)).toBe(duplicate !== null);
    expect(isSidecarUnreachable(error)).toBe(sidecar);
    expect(isUniqueConstraintError(error)).toBe(unique);
  });

  it.each([
    ["a text", "a text"],
    [new TypeError("Failed to fetch"), "Failed to fetch"],
    [undefined, "unknown error"],
    [{ reason: "x" }, '{"reason":"x"}'],
  ])("errorText(%o) = %s", (error, want) => {
    expect(errorText(error)).toBe(want);
  });
});
