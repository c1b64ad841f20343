import { afterEach, describe, expect, it } from "vitest";
import {
  duplicateDocumentId,
  errorMessage,
  errorText,
  isDuplicateError,
  isSidecarUnreachable,
  setErrorTranslator,
} from "./errors";

describe("recognised error texts", () => {
  it.each([
    { error: "duplicate:d-1", duplicate: "d-1", sidecar: false },
    {
      error: "Already a duplicate:d-1",
      duplicate: null,
      sidecar: false,
    },
    {
      error: "Sidecar request failed: connection refused",
      duplicate: null,
      sidecar: true,
    },
    {
      error: "OCR: Sidecar request failed",
      duplicate: null,
      sidecar: true,
    },
    {
      error: new Error("duplicate:d-2"),
      duplicate: "d-2",
      sidecar: false,
    },
  ])("$error", ({ error, duplicate, sidecar }) => {
    expect(duplicateDocumentId(error)).toBe(duplicate);
    expect(isDuplicateError(error)).toBe(duplicate !== null);
    expect(isSidecarUnreachable(error)).toBe(sidecar);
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

describe("errorMessage", () => {
  afterEach(() => setErrorTranslator(null));

  it("says a system failure in the page's sentence and leaves ours alone", () => {
    setErrorTranslator((key, values) => `${key}|${JSON.stringify(values)}`);
    expect(errorMessage("No space left on device (os error 28)")).toBe(
      "errors.disk_full|{}",
    );
    expect(
      errorMessage(new Error("The data folder /d cannot be written.")),
    ).toBe('errors.data_folder_unwritable|{"path":"/d"}');
    expect(errorMessage("Archive not found")).toBe("Archive not found");
  });

  it("keeps the raw text until the page has a translator", () => {
    expect(errorMessage("No space left on device (os error 28)")).toBe(
      "No space left on device (os error 28)",
    );
  });
});
