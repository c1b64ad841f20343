// The failures of processing that the user meets in notifications and in the
// processing centre, told in a sentence of ours instead of the helper's raw
// text (which stays in the job's row and in the page's log). Known failures
// are recognised by the start of the text the program or the sidecar gives.
const SENTENCES: readonly (readonly [RegExp, string])[] = [
  [/^(OCR|Parse) sidecar HTTP 4\d\d\b/, "processing.failure_unreadable"],
  [/^(OCR|Parse) sidecar HTTP 5\d\d\b/, "processing.failure_helper"],
  [/^Sidecar request failed\b/, "processing.failure_helper_down"],
  [
    /^Failed to (read|parse) (OCR|parse|sidecar) response/,
    "processing.failure_helper",
  ],
  [/^Interrupted\b/, "processing.failure_interrupted"],
];

// The translation key of the sentence for `text`, or null when the failure is
// not one we know (it is then shown as it came).
export function failureSentenceKey(
  text: string | null | undefined,
): string | null {
  if (!text) return null;
  for (const [pattern, key] of SENTENCES) if (pattern.test(text)) return key;
  return null;
}
