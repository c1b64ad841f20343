import { describe, expect, it } from "vitest";
import { failureSentenceKey } from "./failureSentence";

describe("failure sentences", () => {
  it.each([
    {
      text: 'OCR sidecar HTTP 422 Unprocessable Entity: {"error":"the image cannot be read"}',
      want: "processing.failure_unreadable",
    },
    {
      text: "Parse sidecar HTTP 415: unsupported",
      want: "processing.failure_unreadable",
    },
    { text: "OCR sidecar HTTP 500: boom", want: "processing.failure_helper" },
    {
      text: "Sidecar request failed: Couldn't connect to server",
      want: "processing.failure_helper_down",
    },
    {
      text: "Failed to parse OCR response: not JSON",
      want: "processing.failure_helper",
    },
    {
      text: "Interrupted: the page that ran this job was closed or reloaded",
      want: "processing.failure_interrupted",
    },
    {
      text: "Interrupted by app shutdown or crash before completion",
      want: "processing.failure_interrupted",
    },
    { text: "The model answered nonsense", want: null },
    { text: "An OCR sidecar HTTP 422 inside a sentence", want: null },
    { text: "", want: null },
    { text: null, want: null },
  ])("$text → $want", ({ text, want }) => {
    expect(failureSentenceKey(text)).toBe(want);
  });
});
